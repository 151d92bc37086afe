// Text rules the Subversion output readers share: Python's white space on UTF-8, POSIX lexical paths,
// URL decoding and the local-time reading of the client's dates. Plain C++, no Python.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace cvcs::text {

bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);

// Python's str.isspace() of one code point.
bool is_space(char32_t c);
// Decodes the code point at s[i] as Python decodes the runner's bytes (strict UTF-8, a byte it refuses
// as the lone surrogate of surrogateescape) and moves i past it.
char32_t next_code_point(std::string_view s, size_t& i);
// True when the text holds no white space by Python's rules (every code point is \S).
bool no_space(std::string_view s);
// Python's str.strip() / str.lstrip() on UTF-8 text.
std::string_view strip(std::string_view s);
std::string_view lstrip(std::string_view s);
// s[n:] in code points.
std::string_view drop_code_points(std::string_view s, size_t n);
// The n-th code point (0-based) of s, or 0 when s is shorter.
char32_t code_point_at(std::string_view s, size_t n);

// posixpath.normpath and posixpath.relpath of absolute paths (lexical: no file system access).
std::string normpath(std::string_view path);
std::string relpath(std::string_view path, std::string_view start);

// urllib.parse.unquote: %XX sequences decoded, anything else kept.
std::string url_unquote(std::string_view s);
// A URL's last name as svn names it: what follows the last "/", decoded.
std::string url_last_name(std::string_view url);

// "YYYY-MM-DD HH:MM:SS" (one or two digits for every field but the year) read as local time, as
// time.mktime(datetime.strptime(s, "%Y-%m-%d %H:%M:%S").timetuple()) does. False for any text that
// strptime might treat differently (the caller then asks Python).
bool local_seconds(std::string_view s, double& seconds);

// local_seconds with one system conversion per hour of the day rather than per text: within an hour
// that holds no change of the zone offset the seconds are the hour's plus minutes and seconds.
class LocalClock {
public:
    bool seconds(std::string_view s, double& seconds);

private:
    struct Hour {
        double start;
        bool linear;  // no offset change between its first and last second
    };
    std::unordered_map<std::string, Hour> hours_;
};

}  // namespace cvcs::text
