#include "call_directory.hpp"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "posix_path.hpp"

namespace common {
namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// The probe file of full(): a name neither tool makes.
constexpr const char* kProbe = ".room-probe";

// Removes every entry of the directory `dir`: subdirectories with their content, links as links. What
// cannot be removed stays; nothing outside `dir` is reached.
void remove_entries(int dir) {
    std::vector<std::string> names;
    {
        const int listed = ::dup(dir);
        if (listed < 0) return;
        DIR* stream = ::fdopendir(listed);
        if (!stream) {
            ::close(listed);
            return;
        }
        ::rewinddir(stream);
        while (const dirent* entry = ::readdir(stream)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(stream);
    }
    for (const std::string& name : names) {
        if (::unlinkat(dir, name.c_str(), 0) == 0 || (errno != EISDIR && errno != EPERM)) continue;
        const Fd sub{::openat(dir, name.c_str(), kDirFlags)};
        if (!sub.ok()) continue;
        remove_entries(sub.get());
        ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
    }
}

// The path of the directory open at `dir`, spelled `text`, that a tool is to be handed (see path()).
// Without /proc the text stays as it is: a tool that tidies it writes elsewhere, and the call finds
// nothing of its own.
std::string tool_path(std::string_view text, int dir) {
    if (std::optional<std::string> tidy = posix_path::without_dot_parts(text)) return *tidy;
    std::string own;
    struct stat held, named;
    if (posix_path::read_link("/proc/self/fd/" + std::to_string(dir), own) && posix_path::isabs(own) &&
        ::fstat(dir, &held) == 0 && ::stat(own.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
        return own;
    return std::string(text);
}

}  // namespace

int CallDirectory::make(int parent, std::string_view parent_path) {
    Fd held{::fcntl(parent, F_DUPFD_CLOEXEC, 0)};
    if (!held.ok()) return errno;
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        char name[24];
        std::snprintf(name, sizeof name, ".tmp-%08x%08x", static_cast<unsigned>(random()),
                      static_cast<unsigned>(random()));
        // mkdir never takes over a name that exists (a directory or a link planted there).
        if (::mkdirat(held.get(), name, 0700) != 0) {
            if (errno != EEXIST || attempt == 16) return errno;
            continue;
        }
        Fd dir{::openat(held.get(), name, kDirFlags)};
        // 0700 whatever the umask (one that takes the owner's bits would lock the tool out).
        const int err = !dir.ok() ? errno : ::fchmod(dir.get(), 0700) != 0 ? errno : 0;
        if (err != 0) {
            ::unlinkat(held.get(), name, AT_REMOVEDIR);
            return err;
        }
        parent_ = std::move(held);
        dir_ = std::move(dir);
        name_ = name;
        const std::string parent_text = tool_path(parent_path, parent_.get());
        path_ = parent_text.empty() ? name_ : posix_path::join(parent_text, name_);
        return 0;
    }
}

int CallDirectory::make_in(const std::string& parent_path) {
    const Fd parent{::open(parent_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    return parent.ok() ? make(parent.get(), parent_path) : errno;
}

CallDirectory::~CallDirectory() {
    if (!made()) return;
    remove_entries(dir_.get());
    // Only the directory made here: a name that was given to another directory during the call is
    // left to it.
    struct stat own, named;
    if (::fstat(dir_.get(), &own) == 0 &&
        ::fstatat(parent_.get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && own.st_dev == named.st_dev &&
        own.st_ino == named.st_ino)
        ::unlinkat(parent_.get(), name_.c_str(), AT_REMOVEDIR);
}

std::string CallDirectory::path_of(const std::string& name) const { return posix_path::join(path_, name); }

bool CallDirectory::full() const {
    if (!made()) return false;
    const Fd probe{::openat(dir_.get(), kProbe, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (!probe.ok()) return errno == ENOSPC || errno == EDQUOT;
    int err;
    do err = ::posix_fallocate(probe.get(), 0, 1);
    while (err == EINTR);
    ::unlinkat(dir_.get(), kProbe, 0);
    if (err == ENOSPC || err == EDQUOT) return true;
    if (err == 0) return false;
    // A file system that cannot reserve: its free blocks tell, those kept for root counted for root.
    struct statvfs fs;
    if (::fstatvfs(dir_.get(), &fs) != 0) return false;
    return (::geteuid() == 0 ? fs.f_bfree : fs.f_bavail) == 0;
}

}  // namespace common
