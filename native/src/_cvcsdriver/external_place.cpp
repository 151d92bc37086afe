/*
 * Walks `rel` one name at a time from an opened `root`, checking each name with fstatat without
 * following links and opening the next directory with O_NOFOLLOW, so every step looks at the
 * directory actually held open.
 */
#include "external_place.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "../../common/fd.hpp"

namespace cvcs {

std::string link_on_the_way(const std::string& root, const std::string& rel) {
    common::Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) throw std::system_error(errno, std::generic_category(), root);
    std::string walked;
    size_t i = 0;
    while (i < rel.size()) {
        size_t j = rel.find('/', i);
        if (j == std::string::npos) j = rel.size();
        const std::string name = rel.substr(i, j - i);
        i = j + 1;
        if (name.empty() || name == ".") continue;
        walked += (walked.empty() ? "" : "/") + name;
        struct stat st;
        if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return "";
        if (S_ISLNK(st.st_mode)) return walked;
        if (!S_ISDIR(st.st_mode) || j >= rel.size()) return "";
        common::Fd next(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // With O_NOFOLLOW, ELOOP means the name is a symbolic link by the time openat ran, though
        // fstatat saw a directory, so it still counts as the link found.
        if (next.get() < 0) return errno == ELOOP ? walked : "";
        dir = std::move(next);
    }
    return "";
}

}  // namespace cvcs
