// What a new file takes from the file it is about to replace by a rename, so that only the content
// changes: its permission bits, owner and group.
#pragma once

#include <pybind11/pybind11.h>

#include <sys/stat.h>

namespace common {
namespace py = pybind11;

// `old`'s permission bits, owner and group onto the new file open at `fd`. Where the owner or group
// cannot be given (a process that is not root, an owner the user namespace does not map), the set-ID
// bits go too: they would run the file as this process's user. Other errors raise OSError naming
// `shown`.
void take_over(int fd, const struct stat& old, py::handle shown);

}  // namespace common
