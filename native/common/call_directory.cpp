#include "call_directory.hpp"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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
    for (const std::string& name : entry_names(dir)) {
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

constexpr size_t kRandomDigits = 16;

// A new random name: `prefix` and 16 lower-case hexadecimal digits.
std::string random_name(std::random_device& random, std::string_view prefix) {
    char digits[kRandomDigits + 1];
    std::snprintf(digits, sizeof digits, "%08x%08x", static_cast<unsigned>(random()),
                  static_cast<unsigned>(random()));
    return std::string(prefix) + digits;
}

// Renames `from` in `dir` to `to`, never over a name that exists. Where the file system cannot refuse
// an existing name in the rename itself, a name found free just before is taken: names are random, and
// only the caller's own user may place an entry of its kind (another user's entry in a sticky directory
// is never replaced).
int rename_fresh(int dir, const char* from, const char* to) {
    if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    struct stat st;
    if (::fstatat(dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return ::renameat(dir, from, dir, to) == 0 ? 0 : errno;
}

// Gives every regular file below `dir` mode 0600 and every directory 0700, through descriptors opened
// without following links.
void keep_entries_private(int dir) {
    for (const std::string& name : entry_names(dir)) {
        struct stat st;
        // Only files and directories are opened (a device is never opened, a link never followed).
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
            continue;
        const Fd entry{::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
        if (!entry.ok() || ::fstat(entry.get(), &st) != 0) continue;
        if (S_ISREG(st.st_mode) && (st.st_mode & 07777) != 0600) ::fchmod(entry.get(), 0600);
        if (!S_ISDIR(st.st_mode)) continue;
        if ((st.st_mode & 07777) != 0700) ::fchmod(entry.get(), 0700);
        keep_entries_private(entry.get());
    }
}

}  // namespace

std::vector<std::string> entry_names(int dir) {
    std::vector<std::string> names;
    const int listed = ::dup(dir);
    if (listed < 0) return names;
    DIR* stream = ::fdopendir(listed);
    if (!stream) {
        ::close(listed);
        return names;
    }
    ::rewinddir(stream);
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(stream);
    return names;
}

bool is_name_of_kind(std::string_view name, std::string_view kind) {
    if (kind.empty() || name.size() != kind.size() + kRandomDigits || name.substr(0, kind.size()) != kind) return false;
    for (char c : name.substr(kind.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

int CallDirectory::make(int parent, std::string_view parent_path) { return make(parent, parent_path, ""); }

int CallDirectory::make(int parent, std::string_view parent_path, std::string_view kind) {
    Fd held{::fcntl(parent, F_DUPFD_CLOEXEC, 0)};
    if (!held.ok()) return errno;
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        std::string name = random_name(random, ".tmp-");
        // mkdir never takes over a name that exists (a directory or a link planted there).
        if (::mkdirat(held.get(), name.c_str(), 0700) != 0) {
            if (errno != EEXIST || attempt == 16) return errno;
            continue;
        }
        Fd dir{::openat(held.get(), name.c_str(), kDirFlags)};
        // 0700 whatever the umask (one that takes the owner's bits would lock the tool out).
        int err = !dir.ok() ? errno : ::fchmod(dir.get(), 0700) != 0 ? errno : 0;
        // A directory of a kind is locked before it bears its kind's name: a sweep never meets one of
        // a running call unlocked. Nobody else knows the directory yet, so the lock never waits.
        if (err == 0 && !kind.empty() && ::flock(dir.get(), LOCK_SH | LOCK_NB) != 0) err = errno;
        for (int renamed = 0; err == 0 && !kind.empty(); ++renamed) {
            const std::string named = random_name(random, kind);
            err = rename_fresh(held.get(), name.c_str(), named.c_str());
            if (err == 0) name = named;
            if (err != EEXIST || renamed == 16) break;
            err = 0;
        }
        if (err != 0) {
            ::unlinkat(held.get(), name.c_str(), AT_REMOVEDIR);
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

int CallDirectory::make_held_in(const std::string& parent_path, std::string_view kind) {
    const Fd parent{::open(parent_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    return parent.ok() ? make(parent.get(), parent_path, kind) : errno;
}

void remove_call_directory(int parent, const std::string& name, int dir) {
    remove_entries(dir);
    struct stat own, named;
    if (::fstat(dir, &own) == 0 && ::fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        own.st_dev == named.st_dev && own.st_ino == named.st_ino)
        ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

CallDirectory::~CallDirectory() {
    // Removed while still locked (a directory of a kind): a sweep meanwhile finds it in use.
    if (made()) remove_call_directory(parent_.get(), name_, dir_.get());
}

void CallDirectory::keep_private() const {
    if (made()) keep_entries_private(dir_.get());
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
