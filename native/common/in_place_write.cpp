#include "in_place_write.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "fd.hpp"
#include "os_error.hpp"
#include "text.hpp"

namespace common {
namespace {

using Clock = std::chrono::steady_clock;

// A system call made without the GIL: a FIFO's reader may be a thread of this process. One
// interrupted by a signal runs the signal's handler, whose exception (KeyboardInterrupt) leaves, and
// is made again otherwise.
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

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// Sleeps `pause` without the GIL; a signal's exception leaves.
void sleep_for(Clock::duration pause) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(pause).count();
    const struct timespec span = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    int err = 0;
    without_gil([&] { return ::nanosleep(&span, nullptr); }, err);
}

// The target opened for writing, not emptied, non-blocking (no open or write waits unbounded), never
// through a symbolic link. A FIFO without a reader (ENXIO) is tried again, more slowly as time passes,
// until one opens it or the limit passes.
int open_target(const InPlaceTarget& to, const Refusal& refuse) {
    const auto limit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(to.wait_seconds));
    const auto deadline = Clock::now() + limit;
    Clock::duration pause = std::chrono::milliseconds(1);
    const char* name = to.name.c_str();
    constexpr int kFlags = O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
    for (;;) {
        int err = 0;
        int fd = without_gil([&] { return ::openat(to.dir, name, kFlags); }, err);
        if (fd < 0 && err == ENOENT)  // gone during the run: created as ">" creates it
            fd = without_gil([&] { return ::openat(to.dir, name, kFlags | O_CREAT, 0666); }, err);
        if (fd >= 0) return fd;
        if (err == ELOOP)
            refused(refuse, "what " + quoted(to.shown) + " named became a symbolic link while the tool ran");
        if (err != ENXIO || !to.fifo) raise_os_error(err, to.shown);  // ENXIO of a socket: nothing reads it
        const auto now = Clock::now();
        if (now >= deadline)
            refused(refuse, "no reader opened " + quoted(to.shown) + " within " + seconds_text(to.wait_seconds) + " s");
        sleep_for(std::min(pause, deadline - now));
        pause = std::min<Clock::duration>(pause * 2, std::chrono::milliseconds(50));
    }
}

// Writes all of data; a reader that takes nothing for the whole limit is refused.
void write_all(int fd, const char* data, size_t size, const InPlaceTarget& to, const Refusal& refuse) {
    const int timeout_ms = static_cast<int>(std::min(to.wait_seconds * 1000, static_cast<double>(INT_MAX)));
    while (size > 0) {
        int err = 0;
        const ssize_t written = without_gil([&] { return ::write(fd, data, size); }, err);
        if (written > 0) {
            data += written;
            size -= static_cast<size_t>(written);
            continue;
        }
        if (written == 0 || (err != EAGAIN && err != EWOULDBLOCK)) raise_os_error(written == 0 ? EIO : err, to.shown);
        struct pollfd ready = {fd, POLLOUT, 0};
        const int n = without_gil([&] { return ::poll(&ready, 1, timeout_ms); }, err);
        if (n < 0) raise_os_error(err, to.shown);
        if (n == 0)
            refused(refuse, "the reader of " + quoted(to.shown) + " took nothing within " + seconds_text(to.wait_seconds) +
                   " s");
    }
}

// Reserves `length` bytes of the regular file `fd`, whose length is `old_length`. A reservation the
// file system cannot make is skipped (see the header); any other failure cuts back what it may have
// added and raises, the old content whole.
void reserve(int fd, off_t length, off_t old_length, py::handle shown) {
    if (length <= 0) return;
    int err;
    {
        py::gil_scoped_release unlocked;
        do err = ::posix_fallocate(fd, 0, length);
        while (err == EINTR);
    }
    if (err == 0 || err == EOPNOTSUPP || err == EINVAL || err == ENOSYS) return;
    struct stat now;
    if (::fstat(fd, &now) == 0 && now.st_size != old_length) (void)::ftruncate(fd, old_length);
    raise_os_error(err, shown);
}

}  // namespace

void refused(const Refusal& refuse, const std::string& message) {
    refuse(message);
    throw std::logic_error("a refusal returned: " + message);
}

std::string quoted(py::handle shown) { return "'" + to_utf8(shown) + "'"; }

void write_in_place(int from, const InPlaceTarget& to, const Refusal& refuse) {
    struct stat source;
    if (::fstat(from, &source) != 0) raise_os_error(errno, to.shown);
    Fd out{open_target(to, refuse)};
    struct stat target;
    if (::fstat(out.get(), &target) != 0) raise_os_error(errno, to.shown);
    const bool regular = S_ISREG(target.st_mode);
    if (regular) reserve(out.get(), source.st_size, target.st_size, to.shown);

    std::vector<char> buffer(1 << 16);
    for (;;) {
        int err = 0;
        const ssize_t n = without_gil([&] { return ::read(from, buffer.data(), buffer.size()); }, err);
        if (n < 0) raise_os_error(err, to.shown);
        if (n == 0) break;
        write_all(out.get(), buffer.data(), static_cast<size_t>(n), to, refuse);
    }
    if (regular && ::ftruncate(out.get(), source.st_size) != 0) raise_os_error(errno, to.shown);
    // A file system may report a failed write only here.
    if (::close(out.release()) != 0 && errno != EINTR) raise_os_error(errno, to.shown);
}

}  // namespace common
