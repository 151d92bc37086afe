/*
 * Mirrors Python's text behaviour in plain C++ for the Subversion readers. Its parts are white
 * space and stripping by code point, with undecodable bytes read as surrogateescape surrogates;
 * lexical POSIX normpath and relpath built on one component splitter; percent-decoding; and
 * local-time conversion of client dates. LocalClock caches, per "YYYY-M-D h" prefix, the seconds
 * of the hour's first second and whether the hour spans exactly 3599 seconds. Texts in such an
 * hour then need no mktime call of their own.
 */
#include "reader_text.hpp"

#include "../../common/utf8.hpp"

#include <ctime>
#include <vector>

namespace cvcs::text {

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool is_space(char32_t c) {
    // Python also counts the controls 0x1c through 0x1f as space.
    if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1c && c <= 0x1f);
    return c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 ||
           c == 0x202f || c == 0x205f || c == 0x3000;
}

char32_t next_code_point(std::string_view s, size_t& i) {
    const int32_t cp = common::utf8_next(s, i);
    // Only one byte is consumed on failure, so a bad sequence yields one surrogate per byte; for
    // example, byte 0xff gives 0xdcff.
    if (cp >= 0) return static_cast<char32_t>(cp);
    // As surrogateescape decodes it: each byte of a sequence Python refuses is a lone surrogate.
    return 0xdc00 + static_cast<unsigned char>(s[i++]);
}

bool no_space(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            if (is_space(static_cast<unsigned char>(s[i++]))) return false;
        } else if (is_space(next_code_point(s, i))) {
            return false;
        }
    }
    return true;
}

std::string_view lstrip(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        size_t next = i;
        if (!is_space(next_code_point(s, next))) break;
        i = next;
    }
    return s.substr(i);
}

std::string_view strip(std::string_view s) {
    s = lstrip(s);
    // Walk forward, remembering where the last non-space code point ends.
    size_t end = 0;
    for (size_t i = 0; i < s.size();) {
        // For "x y " the end stays at 3, just after 'y', so the result is "x y".
        const bool space = is_space(next_code_point(s, i));
        if (!space) end = i;
    }
    return s.substr(0, end);
}

std::string_view drop_code_points(std::string_view s, size_t n) {
    size_t i = 0;
    while (n-- > 0 && i < s.size()) next_code_point(s, i);
    return s.substr(i);
}

char32_t code_point_at(std::string_view s, size_t n) {
    size_t i = 0;
    // n drops after each code point that is not returned. For example, n=1 on "aé" reads 'a' (n
    // goes from 1 to 0) and then returns 'é'.
    for (; i < s.size(); --n) {
        const char32_t c = next_code_point(s, i);
        if (n == 0) return c;
    }
    return 0;
}

namespace {

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    size_t i = 0;
    // The <= lets the part after the last '/' be visited, or the whole path when it has no '/'.
    // Empty parts, which come from "//" or a trailing '/', are dropped, and so are "." parts.
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view part = path.substr(i, j - i);
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            // ".." removes the name before it. With nothing to remove, it is kept only in a
            // relative path: "../a" gives [.., a], while "/../a" gives [a].
            if (!out.empty() && out.back() != "..") out.pop_back();
            else if (path.empty() || path[0] != '/') out.push_back(part);
        } else {
            out.push_back(part);
        }
        i = j + 1;
    }
    return out;
}

}  // namespace

std::string normpath(std::string_view path) {
    if (path.empty()) return ".";
    // POSIX keeps exactly two leading slashes; three or more become one.
    size_t slashes = 0;
    while (slashes < path.size() && path[slashes] == '/') ++slashes;
    // For example, "///a" gives "/a" and "//a" keeps "//a".
    std::string out = slashes == 2 ? "//" : slashes ? "/" : "";
    const std::vector<std::string_view> parts = components(path);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out.append(parts[i]);
    }
    // Only a relative path that reduces to nothing becomes "."; for example, "a/.." gives ".".
    return out.empty() ? "." : out;
}

std::string relpath(std::string_view path, std::string_view start) {
    const std::string p = normpath(path), s = normpath(start);
    const std::vector<std::string_view> pp = components(p), sp = components(s);
    // Each component of start after the shared ones becomes "..", and the rest of path follows.
    // For example, ("/a/b/c", "/a/x") gives "../b/c".
    size_t common = 0;
    while (common < pp.size() && common < sp.size() && pp[common] == sp[common]) ++common;
    std::string out;
    for (size_t i = common; i < sp.size(); ++i) out += out.empty() ? ".." : "/..";
    for (size_t i = common; i < pp.size(); ++i) {
        if (!out.empty()) out += '/';
        out.append(pp[i]);
    }
    return out.empty() ? "." : out;
}

std::string url_unquote(std::string_view s) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Both hex digits must lie inside s, so "%4" and "%zz" are copied unchanged.
        if (s[i] == '%' && i + 2 < s.size() + 0 && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// With no '/', rfind gives npos and npos + 1 wraps to 0, so the whole url is decoded.
std::string url_last_name(std::string_view url) { return url_unquote(url.substr(url.rfind('/') + 1)); }

namespace {

// Reads 1..max ASCII digits at s[i]; false when there is none.
bool digits(std::string_view s, size_t& i, size_t min, size_t max, int& value) {
    size_t n = 0;
    value = 0;
    while (i < s.size() && n < max && s[i] >= '0' && s[i] <= '9') {
        value = value * 10 + (s[i++] - '0');
        ++n;
    }
    return n >= min;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

bool local_seconds(std::string_view s, double& seconds) {
    size_t i = 0;
    int year, month, day, hour, minute, second;
    // sep advances i even on a mismatch, but a mismatch fails the whole parse anyway.
    auto sep = [&](char c) { return i < s.size() && s[i++] == c; };
    // The check that i equals s.size() refuses trailing text such as a zone offset.
    if (!digits(s, i, 4, 4, year) || !sep('-') || !digits(s, i, 1, 2, month) || !sep('-') ||
        !digits(s, i, 1, 2, day) || !sep(' ') || !digits(s, i, 1, 2, hour) || !sep(':') ||
        !digits(s, i, 1, 2, minute) || !sep(':') || !digits(s, i, 1, 2, second) || i != s.size())
        return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Impossible dates are refused here because mktime would normalise them, for example moving
    // "2023-2-30" into March.
    if (year < 1 || month < 1 || month > 12 || day < 1 ||
        day > days[month - 1] + (month == 2 && leap(year) ? 1 : 0) || hour > 23 || minute > 59 || second > 59)
        return false;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 lets mktime apply the zone's rules for daylight time, matching the isdst of -1 in a naive
    // datetime's timetuple.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    // -1 is also mktime's result for the second before the epoch, so that instant is refused too
    // and left to Python.
    if (t == static_cast<std::time_t>(-1)) return false;
    seconds = static_cast<double>(t);
    return true;
}

bool LocalClock::seconds(std::string_view s, double& out) {
    // "YYYY-M-D h:" up to the minutes; what follows must be "m:s" of one or two digits each.
    const size_t colon = s.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view rest = s.substr(colon + 1);
    const size_t colon2 = rest.find(':');
    // Shapes this fast path cannot split go to the full parser: no second colon, or an empty or
    // three-digit minute or second field.
    if (colon2 == 0 || colon2 == std::string_view::npos || colon2 > 2 || rest.size() - colon2 - 1 < 1 ||
        rest.size() - colon2 - 1 > 2)
        return local_seconds(s, out);
    int minute = 0, second = 0;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (i == colon2) continue;
        // A non-digit here, as in "12:3x", fails at once.
        if (rest[i] < '0' || rest[i] > '9') return false;
        (i < colon2 ? minute : second) = (i < colon2 ? minute : second) * 10 + (rest[i] - '0');
    }
    if (minute > 59 || second > 59) return false;
    const std::string hour_key(s.substr(0, colon));
    auto it = hours_.find(hour_key);
    if (it == hours_.end()) {
        double first = 0, last = 0;
        // A new hour costs two mktime calls, and an invalid hour key fails here. Later texts in a
        // linear hour add minute*60+second to its start; for example, ":05:07" gives start+307.
        if (!local_seconds(hour_key + ":00:00", first) || !local_seconds(hour_key + ":59:59", last)) return false;
        it = hours_.emplace(hour_key, Hour{first, last - first == 3599}).first;
    }
    // An hour that holds an offset change is read text by text through mktime.
    if (!it->second.linear) return local_seconds(s, out);
    out = it->second.start + minute * 60 + second;
    return true;
}

}  // namespace cvcs::text
