/*
 * Walks a path one name at a time from the root, as the kernel's lookup does, and stops at the
 * first directory another user could alter. Names still to visit are kept on a stack with the next
 * one on top. A symbolic link pushes its target's names, so the target is walked before the rest
 * of the original path.
 */
#include "others_may_change.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "posix_path.hpp"

namespace common {
namespace {

// As the kernel's own limit on the links one walk follows.
constexpr int kMaxLinks = 40;

// Pushes the names of `path` onto `names`, the first one last (the next to walk).
void push_names(const std::string& path, std::vector<std::string>& names) {
    std::vector<std::string> in_order;
    for (size_t start = 0; start <= path.size();) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        // Empty parts from repeated, leading or trailing slashes are skipped, e.g. "/a//b/" gives
        // a and b.
        if (slash > start) in_order.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    names.insert(names.end(), in_order.rbegin(), in_order.rend());
}

bool others_may_change(const std::string& dir) {
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0) return false;
    // A directory owned by neither this effective user nor root can be changed by its owner.
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return true;
    // Group- or world-writable without the sticky bit lets other users rename or replace its
    // entries.
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0;
}

}  // namespace

std::string directory_others_may_change(const std::string& path) {
    std::vector<std::string> names;
    push_names(path, names);
    std::string at = "/";
    if (!posix_path::isabs(path)) {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd)) return "";
        push_names(cwd, names);  // walked first
    }
    if (others_may_change(at)) return at;
    int links = 0;
    while (!names.empty()) {
        const std::string name = std::move(names.back());
        names.pop_back();
        if (name == ".") continue;
        if (name == "..") {  // the parent of a real path, walked before
            at = posix_path::dirname(at);
            continue;
        }
        const std::string next = at == "/" ? "/" + name : at + "/" + name;
        struct stat st;
        if (::lstat(next.c_str(), &st) != 0) return "";
        if (S_ISLNK(st.st_mode)) {
            std::string target;
            if (++links > kMaxLinks || !posix_path::read_link(next, target)) return "";
            push_names(target, names);
            // An absolute target restarts the walk at "/"; a relative one continues from the
            // link's directory, since at was not advanced.
            if (posix_path::isabs(target)) at = "/";
            continue;
        }
        if (!S_ISDIR(st.st_mode)) return "";
        at = next;
        if (others_may_change(at)) return at;
    }
    return "";
}

}  // namespace common
