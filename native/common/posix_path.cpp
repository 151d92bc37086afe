/*
 * Reproduces the host's POSIX `os.path` answers on byte strings: the free functions only cut and
 * join text, and `join_real` walks a path name by name with `lstat` and `readlink`, as the host's
 * realpath does. `RealPaths` answers many realpath calls against one file-system state by caching
 * a `Walked` result per directory part in `dirs_`, whose string_view keys point into `keys_`.
 * `realpath` asks `directory` for the part up to the last slash; `directory` recurses to each
 * shorter part; `step` extends a parent's walk by one name. A name that is a link makes the whole
 * path be walked again. Whether a name is a link comes from `is_link_in`, which shares one
 * `Listing` per walked directory path in `listings_`. `cwd_` is read once and reused.
 */
#include "posix_path.hpp"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common::posix_path {
namespace {

// Deeper than this the host's recursion (one frame per nested link) may give out; it answers itself.
constexpr int kMaxLinkDepth = 40;
// A directory is listed once this many of its names were asked for; at most this many entries are kept.
constexpr int kListAfter = 2;
// `read` stops adding entries at this count; a name past it is not found and so gets its own lstat
// in `is_link_in`.
constexpr size_t kMaxListed = 1 << 16;

// The non-empty parts of a path between its slashes, as str.split("/") keeps them.
template <class F>
void each_part(std::string_view path, F&& f) {
    // `<=` also yields an empty last part, so "/a//b/" gives "", "a", "", "b", "", and an empty
    // path gives one "".
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        f(path.substr(at, end - at));
        at = end + 1;
    }
}

// os.path.split's head.
std::string_view split_head(std::string_view p, std::string_view& tail) {
    const size_t i = p.rfind('/') + 1;  // 0 without a slash
    std::string_view head = p.substr(0, i);
    tail = p.substr(i);
    // Trailing slashes go from the head unless it is only slashes: "a//b" gives "a", but "//b"
    // keeps "//".
    if (!head.empty() && head.find_first_not_of('/') != std::string_view::npos) {
        while (!head.empty() && head.back() == '/') head.remove_suffix(1);
    }
    return head;
}

// What a ".." part does to the walked path.
void to_parent(std::string& path) {
    // Walking ".." from the start directory leaves the walk above it, spelt "..".
    if (path.empty()) {
        path = "..";
        return;
    }
    std::string_view tail;
    std::string head(split_head(path, tail));
    // A tail of ".." means the walk is already above its start, so one more level is added:
    // "../.." becomes "../../..". Otherwise the last name is dropped: "a/b" becomes "a", and "a"
    // becomes "".
    if (tail == "..") head = join(join(head, ".."), "..");
    path = std::move(head);
}

// A name whose lstat fails, such as one that does not exist, counts as no link and is walked onto
// as plain text.
bool is_link(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// posixpath._joinrealpath: `rest` walked onto `path`, links resolved. False: only the host can answer.
using Seen = std::unordered_map<std::string, std::optional<std::string>>;
// `seen` maps each link met to its resolved path, or to nullopt while that link is still being
// resolved. Returns false only at the depth cap or an unreadable link; `ok` false means a loop was
// met.
bool join_real(std::string& path, std::string_view rest, Seen& seen, int depth, bool& ok) {
    // An absolute `rest` drops what was walked and restarts at the root.
    if (isabs(rest)) {
        rest.remove_prefix(1);
        path = "/";
    }
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            to_parent(path);
            continue;
        }
        std::string newpath = join(path, name);
        if (!is_link(newpath)) {
            path = std::move(newpath);
            continue;
        }
        // A link already resolved in this walk reuses its answer without another readlink.
        auto known = seen.find(newpath);
        if (known != seen.end()) {
            if (known->second) {
                path = *known->second;
                continue;
            }
            // A link loop: the part walked so far and the rest as it stands.
            path = join(newpath, rest);
            ok = false;
            return true;
        }
        // The mark goes in before recursing, so a target that leads back to this link is caught
        // above as a loop.
        seen.emplace(newpath, std::nullopt);
        std::string target;
        if (depth >= kMaxLinkDepth || !read_link(newpath, target)) return false;
        bool inner_ok = true;
        // `path` is still the link's directory here, so a relative target is walked from there,
        // and an absolute one restarts at "/".
        if (!join_real(path, target, seen, depth + 1, inner_ok)) return false;
        if (!inner_ok) {
            path = join(path, rest);
            ok = false;
            return true;
        }
        // The resolved path replaces the in-progress mark; later uses of this link take it.
        seen[newpath] = path;
    }
    ok = true;
    return true;
}

}  // namespace

bool isabs(std::string_view path) { return !path.empty() && path[0] == '/'; }

std::string dirname(std::string_view path) {
    std::string_view tail;
    return std::string(split_head(path, tail));
}

// rfind gives npos without a slash, and npos + 1 wraps to 0, so "name" cuts to ("", "name").
std::pair<std::string_view, std::string_view> cut_last_name(std::string_view path) {
    const size_t cut = path.rfind('/') + 1;  // 0 without a slash
    return {path.substr(0, cut), path.substr(cut)};
}

std::optional<std::string> without_dot_parts(std::string_view path) {
    std::string tidy = isabs(path) ? "/" : "";
    bool dot_dot = false;
    // Once a ".." part is seen, every later part is skipped and the result is nullopt: "./a//b"
    // gives "a/b", "a/../b" gives nullopt.
    each_part(path, [&](std::string_view part) {
        if (part == "..") dot_dot = true;
        if (part.empty() || part == "." || dot_dot) return;
        // No slash goes after the leading root: "/a" comes out as "/a", not "//a".
        if (!tidy.empty() && tidy.back() != '/') tidy += '/';
        tidy.append(part);
    });
    if (dot_dot) return std::nullopt;
    return tidy;
}

bool read_link(const std::string& path, std::string& target) {
    size_t size = 256;
    while (true) {
        target.resize(size);
        // readlink writes no terminating NUL and cuts a longer target to `size`, so a full buffer
        // may be a cut target. A 256-byte target returns 256 and is read again with 512.
        const ssize_t n = ::readlink(path.c_str(), target.data(), size);
        if (n < 0) return false;
        if (static_cast<size_t>(n) < size) {
            target.resize(static_cast<size_t>(n));
            return true;
        }
        size *= 2;
    }
}

std::string join(std::string_view a, std::string_view b) {
    if (isabs(b)) return std::string(b);
    std::string out(a);
    if (!out.empty() && out.back() != '/') out += '/';
    out.append(b);
    return out;
}

std::string normpath(std::string_view path) {
    if (path.empty()) return ".";
    size_t initial = 0;
    // Exactly two leading slashes are kept as two, as POSIX leaves their meaning open; one, or
    // three or more, become one.
    if (path[0] == '/') initial = path.size() >= 2 && path[1] == '/' && !(path.size() >= 3 && path[2] == '/') ? 2 : 1;
    std::vector<std::string_view> parts;
    each_part(path, [&](std::string_view part) {
        if (part.empty() || part == ".") return;
        // ".." stays when nothing can be popped on a relative path, or after another "..". At the
        // root it is dropped: "a/../../b" gives "../b", and "/../a" gives "/a".
        if (part != ".." || (!initial && parts.empty()) || (!parts.empty() && parts.back() == ".."))
            parts.push_back(part);
        else if (!parts.empty())
            parts.pop_back();
    });
    std::string out(initial, '/');
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out.append(parts[i]);
    }
    return out.empty() ? "." : out;
}

std::string abspath(std::string_view path, std::string_view cwd) {
    return isabs(path) ? normpath(path) : normpath(join(cwd, path));
}

std::string relpath(std::string_view path, std::string_view start, std::string_view cwd) {
    const std::string start_abs = abspath(start, cwd), path_abs = abspath(path, cwd);
    std::vector<std::string_view> from, to;
    each_part(start_abs, [&](std::string_view p) { if (!p.empty()) from.push_back(p); });
    each_part(path_abs, [&](std::string_view p) { if (!p.empty()) to.push_back(p); });
    // Count of leading parts both share. With start "/x/w" and path "/x/y/z" it is 1, so the
    // answer is "../y/z".
    size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
    std::string out;
    for (size_t i = common; i < from.size(); ++i) out += out.empty() ? ".." : "/..";
    for (size_t i = common; i < to.size(); ++i) {
        if (!out.empty()) out += '/';
        out.append(to[i]);
    }
    return out.empty() ? "." : out;
}

const std::string* RealPaths::cwd() {
    if (cwd_state_ == 0) {
        // Set before trying, so a failed read is remembered and getcwd is not asked again.
        cwd_state_ = -1;
        std::string buf(4096, '\0');
        while (true) {
            if (::getcwd(buf.data(), buf.size())) {
                buf.resize(std::char_traits<char>::length(buf.data()));
                cwd_ = std::move(buf);
                cwd_state_ = 1;
                break;
            }
            // Only ERANGE, a buffer too small, is retried, with the buffer doubled.
            if (errno != ERANGE) break;
            buf.resize(buf.size() * 2);
        }
    }
    return cwd_state_ == 1 ? &cwd_ : nullptr;
}

// Every entry read is a fact; a name not among them (an unread rest, a read error) gets its lstat.
void RealPaths::Listing::read(const std::string& dir) {
    // Marked unreadable first, so a failed opendir leaves -1 and `is_link_in` never reads this
    // directory again.
    state = -1;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    while (entries.size() < kMaxListed) {
        const dirent* e = ::readdir(d);
        if (!e) break;
        // Entries without a type are left out, so their names get an lstat.
        if (e->d_type == DT_UNKNOWN) continue;
        const std::string_view name(e->d_name);
        entries.push_back({static_cast<uint32_t>(names.size()), static_cast<uint32_t>(name.size()), e->d_type == DT_LNK});
        names.append(name);
    }
    ::closedir(d);
    // Sorted by name so `find` can binary-search; `at` and `size` are offsets into `names`, so
    // they stay valid as `names` grows.
    std::sort(entries.begin(), entries.end(), [this](const Entry& a, const Entry& b) {
        return std::string_view(names).substr(a.at, a.size) < std::string_view(names).substr(b.at, b.size);
    });
    state = 1;
}

const RealPaths::Listing::Entry* RealPaths::Listing::find(std::string_view name) const {
    const std::string_view all(names);
    auto at = std::lower_bound(entries.begin(), entries.end(), name,
                               [&](const Entry& e, std::string_view n) { return all.substr(e.at, e.size) < n; });
    return at != entries.end() && all.substr(at->at, at->size) == name ? &*at : nullptr;
}

bool RealPaths::is_link_in(const Walked& dir, std::string_view name, const std::string& path) {
    // The listing is looked up by walked path, so every spelling of the directory shares it. Its
    // pointer is kept on the Walked, which is allowed because the field is `mutable`; the pointer
    // stays valid because unordered_map keeps its elements in place when it rehashes.
    if (!dir.listing) dir.listing = &listings_[dir.path];
    Listing& listing = *dir.listing;
    // `asked` counts only while the listing is unread; with kListAfter 2, the second name asked
    // about triggers the read.
    if (listing.state == 0 && ++listing.asked >= kListAfter) listing.read(dir.path);
    if (listing.state == 1) {
        if (const Listing::Entry* known = listing.find(name)) return known->link;
    }
    return is_link(path);
}

RealPaths::Walked RealPaths::walk(std::string_view path) {
    Walked w;
    Seen seen;
    // A fresh `seen` per walk, from an empty path, so a relative input stays relative until
    // `realpath` adds cwd.
    w.host = !join_real(w.path, path, seen, 0, w.ok);
    return w;
}

// `path` is the parent's path with `name` after it.
RealPaths::Walked RealPaths::step(const Walked& parent, std::string_view name, std::string_view path) {
    Walked w;
    if (parent.host) {
        w.host = true;
        return w;
    }
    // After a loop, the parent's path is not a walked directory, so the full path is walked again
    // from scratch.
    if (!parent.ok) return walk(path);
    if (name.empty() || name == ".") {
        w.path = parent.path;
    } else if (name == "..") {
        w.path = parent.path;
        to_parent(w.path);
    } else {
        w.path = join(parent.path, name);
        // A link's target may lead through links walked earlier, so the full path is walked whole
        // rather than joined onto the parent.
        if (is_link_in(parent, name, w.path)) return walk(path);
    }
    return w;
}

// A directory part: "" or a path that ends in a slash. Parts deeper than the cap are walked whole
// rather than through a parent, so no chain of parts grows with the path.
const RealPaths::Walked& RealPaths::directory(std::string_view part, int depth) {
    constexpr int kMaxStepped = 64;
    auto found = dirs_.find(part);
    if (found != dirs_.end()) return found->second;
    Walked w;
    if (part == "/") {
        w.path = "/";
    } else if (!part.empty()) {
        if (depth >= kMaxStepped) {
            w = walk(part);
        } else {
            // The cut falls after the slash before the trailing one: "a/b/" gives parent "a/" and
            // name "b". "a/" gives parent "" and name "a". "//" gives parent "/" and an empty
            // name.
            const size_t cut = part.size() >= 2 ? part.rfind('/', part.size() - 2) + 1 : 0;
            const Walked& parent = directory(part.substr(0, cut), depth + 1);
            w = step(parent, part.substr(cut, part.size() - 1 - cut), part);
        }
    }
    // The part is copied into `keys_`, a deque that does not move its elements, so the map's
    // string_view key stays valid. The reference returned survives later inserts.
    return dirs_.emplace(keys_.emplace_back(part), std::move(w)).first->second;
}

std::optional<std::string> RealPaths::realpath(std::string_view path) {
    // A path with a NUL byte gets no answer, as the host raises here.
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    const size_t cut = path.rfind('/') + 1;
    const Walked w = step(directory(path.substr(0, cut), 0), path.substr(cut), path);
    if (w.host) return std::nullopt;
    // Relative walks are joined onto the cwd, which is read only when one needs it.
    if (isabs(w.path)) return normpath(w.path);
    const std::string* here = cwd();
    if (!here) return std::nullopt;
    return normpath(join(*here, w.path));
}

}  // namespace common::posix_path
