// The host's POSIX path functions (os.path.dirname, join, normpath, abspath, relpath, realpath, and
// os.readlink) on file-system bytes, with the same answers, for readers that resolve many paths. No
// Python inside.
//
// A text here is what os.fsencode() makes of the host's str (UTF-8 with "surrogateescape"); every answer
// decodes back to the str the host would give, since the functions only cut and join at "/".
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace common::posix_path {

bool isabs(std::string_view path);
// os.path.dirname.
std::string dirname(std::string_view path);
// The path cut after its last slash: the directory part as written ("d//" of "d//name", "/" of "/name",
// "" of "name") and the last name ("" where the path ends in a slash). Unlike dirname, the two always
// make the path again, so the name is never a path of its own.
std::pair<std::string_view, std::string_view> cut_last_name(std::string_view path);
// The path without "." parts and doubled slashes ("" for "." itself), or nullopt where a ".." part
// stands in it: only the kernel can take ".." away, from wherever a link before it led.
std::optional<std::string> without_dot_parts(std::string_view path);
// The text of the symbolic link at `path`; false, with errno set, when it cannot be read.
bool read_link(const std::string& path, std::string& target);
// os.path.join(a, b).
std::string join(std::string_view a, std::string_view b);
// os.path.normpath.
std::string normpath(std::string_view path);
// os.path.abspath, with `cwd` for os.getcwd().
std::string abspath(std::string_view path, std::string_view cwd);
// os.path.relpath(path, start) for a non-empty path, with `cwd` for os.getcwd().
std::string relpath(std::string_view path, std::string_view start, std::string_view cwd);

// os.path.realpath (not strict) of many paths in one state of the file system. Each directory part
// (a path up to a slash) is walked once, from the walk of its parent: a part that is no link goes onto
// it as the host's walk would put it; a link, whose target may meet links walked before it, has its
// path walked whole. Whether a name is a link is read from its directory's listing once several names
// in that directory were asked for (one listing in place of an lstat per name); a name the listing
// does not show, or shows without its type, gets its own lstat.
// No answer (nullopt) where the host's own function must give it: a NUL byte (the host raises
// ValueError), a link that cannot be read (the host raises OSError), links nested deeper than the
// host's recursion is sure to reach, a working directory that cannot be read.
class RealPaths {
public:
    std::optional<std::string> realpath(std::string_view path);
    // The process's working directory, read once; nullptr when it cannot be read.
    const std::string* cwd();

private:
    struct Listing;
    struct Walked {
        std::string path;
        bool ok = true;    // false: a link loop, the host's walk stops there
        bool host = false; // only the host can answer
        mutable Listing* listing = nullptr;  // of `path`, once looked up
    };
    // A directory's listing (name -> is a link), by its walked path: read after a few names in it were
    // asked for, whichever way the path to it was spelt.
    struct Listing {
        int asked = 0;
        int state = 0;  // 0 not read, 1 read, -1 unreadable
        // The names one after another in `names`; `entries` sorted by name: offset, length, is a link.
        struct Entry {
            uint32_t at, size;
            bool link;
        };
        std::string names;
        std::vector<Entry> entries;
        const Entry* find(std::string_view name) const;
        void read(const std::string& dir);
    };
    Walked walk(std::string_view path);
    Walked step(const Walked& parent, std::string_view name, std::string_view path);
    const Walked& directory(std::string_view part, int depth);
    bool is_link_in(const Walked& dir, std::string_view name, const std::string& path);

    std::deque<std::string> keys_;  // the keys of dirs_, in stable places
    std::unordered_map<std::string_view, Walked> dirs_;
    std::unordered_map<std::string, Listing> listings_;
    std::string cwd_;
    int cwd_state_ = 0;  // 0 unread, 1 read, -1 failed
};

}  // namespace common::posix_path
