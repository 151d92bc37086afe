#include "replacing_file.hpp"

#include <cerrno>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os_error.hpp"
#include "posix_path.hpp"
#include "text.hpp"

namespace common {
namespace {

// Links followed in a chain at most: the kernel's own limit for a path.
constexpr int kMaxLinks = 40;

// A new, empty file in `dir` under a random name, its path in `made`; 0, or the errno of the create.
int make_temp(const std::string& dir, mode_t mode, std::string& made) {
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        char name[24];
        std::snprintf(name, sizeof name, ".tmp-%08x%08x", static_cast<unsigned>(random()),
                      static_cast<unsigned>(random()));
        const std::string candidate = posix_path::join(dir, name);
        // O_EXCL: a name that exists (a file, a symlink planted there) is never opened, only passed over.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            ::close(fd);
            made = candidate;
            return 0;
        }
        if (errno != EEXIST || attempt == 16) return errno;
    }
}

// Whether a file made by this process can be given `old`'s owner and group: root can, anyone else
// only for their own file of one of their groups.
bool may_give_owner(const struct stat& old) {
    const uid_t uid = ::geteuid();
    return uid == 0 || (old.st_uid == uid && (old.st_gid == ::getegid() || ::group_member(old.st_gid)));
}

// The old file's permission bits, owner and group onto the new one. Where the owner or group cannot be
// given after all (an owner the user namespace does not map), the set-ID bits go too: they would run
// the file as this process's user.
void take_over(const std::string& temp, const struct stat& old, py::handle shown) {
    int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) return;  // the tool made a symbolic link there (svn exports one so)
        raise_os_error(errno, shown);
    }
    mode_t mode = old.st_mode & 07777;
    int err = 0;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (errno != EPERM && errno != EINVAL) err = errno;
        mode &= ~(S_ISUID | S_ISGID);
    }
    if (err == 0 && ::fchmod(fd, mode) != 0) err = errno;
    ::close(fd);
    if (err != 0) raise_os_error(err, shown);
}

}  // namespace

ReplacingFile::ReplacingFile(py::object target, py::object shown) : path_(target), shown_(shown ? shown : target) {
    // The path the link chain ends at, as open() would follow it (a dangling link names a file to create).
    std::string end = fs_encode(target);
    struct stat st;
    bool exists = false;
    for (int links = 0;; ++links) {
        if (::lstat(end.c_str(), &st) != 0) {
            if (errno != ENOENT) raise_os_error(errno, shown_);
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            break;
        }
        if (links == kMaxLinks) raise_os_error(ELOOP, shown_);
        std::string to;
        if (!posix_path::read_link(end, to)) raise_os_error(errno, shown_);
        end = posix_path::join(posix_path::dirname(end), to);
    }
    if (exists && S_ISDIR(st.st_mode)) return;
    // The shell opens the target before the command runs and refuses one it may not write.
    if (exists && ::faccessat(AT_FDCWD, end.c_str(), W_OK, AT_EACCESS) != 0) raise_os_error(errno, shown_);

    target_ = end;
    // Owner-only beside an existing target: commit() gives the target's own bits.
    int err = make_temp(posix_path::dirname(end), exists ? 0600 : 0666, temp_);
    beside_ = err == 0;
    if (err != 0 && exists && (err == EACCES || err == EPERM || err == EROFS)) {
        // No file can be made beside a target the process may write: the tool writes elsewhere and
        // commit() copies the content in.
        const py::object dir = py::module_::import("tempfile").attr("gettempdir")();
        err = make_temp(fs_encode(dir), 0600, temp_);
    }
    if (err != 0) raise_os_error(err, shown_);
    path_ = fs_decode(temp_);
}

ReplacingFile::~ReplacingFile() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

void ReplacingFile::commit(double wait_seconds, const Refusal& refuse) {
    if (temp_.empty()) return;
    struct stat st;
    const bool exists = ::lstat(target_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) raise_os_error(errno, shown_);
    const bool rename = beside_ && (!exists || (S_ISREG(st.st_mode) && st.st_nlink == 1 && may_give_owner(st)));
    if (rename) {
        if (exists) take_over(temp_, st, shown_);
        if (::rename(temp_.c_str(), target_.c_str()) != 0) raise_os_error(errno, shown_);
    } else {
        // A second name, a FIFO's reader, a device, an owner: each keeps what the path is.
        write_in_place(temp_, {target_, shown_, exists && S_ISFIFO(st.st_mode), wait_seconds}, refuse);
        ::unlink(temp_.c_str());
    }
    temp_.clear();
}

py::object ReplacingFile::naming_target(py::handle message) const {
    py::object text = py::reinterpret_borrow<py::object>(message);
    if (temp_.empty() || !PyUnicode_Check(message.ptr())) return text;
    return text.attr("replace")(path_, shown_);
}

py::object text_path(const ModuleContext& ctx, py::handle value, const char* name) {
    py::object path = py::reinterpret_borrow<py::object>(value);
    if (!PyUnicode_Check(path.ptr()) && PyObject_HasAttrString(path.ptr(), "__fspath__"))
        path = py::module_::import("os").attr("fspath")(path);
    if (!PyUnicode_Check(path.ptr()))
        ctx.raise_builtin(PyExc_TypeError, std::string(name) + " must be a str, not " +
                                               to_utf8(py::type::of(path).attr("__name__")));
    return path;
}

}  // namespace common
