#include "take_over.hpp"

#include <cerrno>

#include <unistd.h>

#include "os_error.hpp"

namespace common {

void take_over(int fd, const struct stat& old, py::handle shown) {
    mode_t mode = old.st_mode & 07777;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (errno != EPERM && errno != EINVAL) raise_os_error(errno, shown);
        mode &= ~(S_ISUID | S_ISGID);
    }
    if (::fchmod(fd, mode) != 0) raise_os_error(errno, shown);
}

}  // namespace common
