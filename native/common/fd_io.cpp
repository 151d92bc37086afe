/*
 * Both loops repeat a call that a signal cut short (EINTR) and carry on from what earlier calls
 * already moved, so a short read or write continues instead of ending early.
 */
#include "fd_io.hpp"

#include <unistd.h>

#include <cerrno>

namespace common {

int write_all(int fd, std::string_view data) {
    for (size_t done = 0; done < data.size();) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        done += static_cast<size_t>(n);
    }
    return 0;
}

int read_all(int fd, std::string& into) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            // EAGAIN from a non-blocking descriptor means nothing is there yet; that ends the read
            // with success, keeping everything already appended.
            return errno == EAGAIN ? 0 : errno;
        }
        into.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace common
