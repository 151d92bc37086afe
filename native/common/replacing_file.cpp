#include "replacing_file.hpp"

#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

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

[[noreturn]] void raise_for(int err, const std::string& path) { raise_os_error(err, fs_decode(path)); }

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// A system call made without the GIL: the open of a FIFO waits for its reader, which may be a thread
// of this process. One interrupted by a signal runs the signal's handler, whose exception
// (KeyboardInterrupt) leaves, and is made again otherwise.
template <class Call>
auto without_gil(Call call, int& err) {
    for (;;) {
        decltype(call()) result;
        {
            py::gil_scoped_release unlocked;
            result = call();
            err = errno;
        }
        if (result != -1 || err != EINTR) return result;
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
}

// The old file's permission bits, owner and group onto the new one. Where the process may not give the
// owner or group (it is not root), the set-ID bits go too: they would run the file as this process's user.
void take_over(const std::string& temp, const struct stat& old) {
    Fd file{::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (file.fd < 0) {
        if (errno == ELOOP) return;  // the tool made a symbolic link there (svn exports one so)
        raise_for(errno, temp);
    }
    mode_t mode = old.st_mode & 07777;
    if (::fchown(file.fd, old.st_uid, old.st_gid) != 0) {
        // EINVAL: an owner that the process's user namespace does not map.
        if (errno != EPERM && errno != EINVAL) raise_for(errno, temp);
        mode &= ~(S_ISUID | S_ISGID);
    }
    if (::fchmod(file.fd, mode) != 0) raise_for(errno, temp);
}

// The content of `temp` written into `target` itself, as a shell's ">" writes it.
void copy_into(const std::string& temp, const std::string& target) {
    // O_NOFOLLOW: a link the tool made is no content to read through.
    Fd in{::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (in.fd < 0) raise_for(errno, temp);
    int err = 0;
    Fd out{without_gil([&] { return ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }, err)};
    if (out.fd < 0) raise_for(err, target);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = without_gil([&] { return ::read(in.fd, buffer.data(), buffer.size()); }, err);
        if (n < 0) raise_for(err, temp);
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t written = without_gil([&] { return ::write(out.fd, buffer.data() + done, n - done); }, err);
            if (written < 0) raise_for(err, target);
            done += written;
        }
    }
    // A file system may report a failed write only here.
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0 && errno != EINTR) raise_for(errno, target);
}

}  // namespace

ReplacingFile::ReplacingFile(py::object target) : path_(target) {
    // The path the link chain ends at, as open() would follow it (a dangling link names a file to create).
    std::string end = fs_encode(target);
    struct stat st;
    bool exists = false;
    for (int links = 0;; ++links) {
        if (::lstat(end.c_str(), &st) != 0) {
            if (errno != ENOENT) raise_for(errno, end);
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            break;
        }
        if (links == kMaxLinks) raise_os_error(ELOOP, target);
        std::string to;
        if (!posix_path::read_link(end, to)) raise_for(errno, end);
        end = posix_path::join(posix_path::dirname(end), to);
    }
    if (exists && S_ISDIR(st.st_mode)) return;

    const std::string dir = posix_path::dirname(end);
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        char name[24];
        std::snprintf(name, sizeof name, ".tmp-%08x%08x", static_cast<unsigned>(random()),
                      static_cast<unsigned>(random()));
        const std::string candidate = posix_path::join(dir, name);
        py::object text = fs_decode(candidate);
        // O_EXCL: a name that exists (a file, a symlink planted there) is never opened, only passed over.
        // Owner-only beside an existing target: commit() gives the target's own bits.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd >= 0) {
            ::close(fd);
            target_ = end;
            temp_ = candidate;
            path_ = text;
            return;
        }
        if (errno != EEXIST || attempt == 16) raise_for(errno, candidate);
    }
}

ReplacingFile::~ReplacingFile() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

void ReplacingFile::commit() {
    if (temp_.empty()) return;
    struct stat st;
    const bool exists = ::lstat(target_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) raise_for(errno, target_);
    if (exists && !(S_ISREG(st.st_mode) && st.st_nlink == 1)) {
        // A second name, a FIFO's reader, a device: each sees only what is written into the path.
        copy_into(temp_, target_);
        ::unlink(temp_.c_str());
    } else {
        if (exists) take_over(temp_, st);
        if (::rename(temp_.c_str(), target_.c_str()) != 0) raise_for(errno, target_);
    }
    temp_.clear();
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
