// Writing a finished file's content into a path that must stay what it is (a hard-linked file, a FIFO,
// a device, a file the process may not rename over), as a shell's ">" writes into it, with three
// differences that keep a failure from costing more than the shell's would:
// - the target is not emptied on open: a regular file first reserves the new length
//   (posix_fallocate), so a full disk raises ENOSPC with the old content whole; then the content is
//   written from offset 0 and the file cut to the new length;
// - a FIFO's open waits for a reader at most `wait_seconds`, and each later wait for the reader to
//   take more is bounded the same way: the caller's refusal is raised instead;
// - every OSError names `shown`, the path as the caller gave it.
// What can still be lost: where a file system cannot reserve (posix_fallocate says EOPNOTSUPP, EINVAL
// or ENOSYS) the copy goes on unreserved, and a file system that allocates on every write (copy on
// write, compression: btrfs, ZFS) can still fill up during the copy. Either way a full disk then leaves
// the target partly written, as the shell would leave it; so does an I/O error during the copy.
#pragma once

#include <pybind11/pybind11.h>

#include <functional>
#include <string>

namespace common {
namespace py = pybind11;

// Raises the caller's own error kind (a driver's ScmCommandError) with the message; never returns.
using Refusal = std::function<void(const std::string& message)>;
// Calls `refuse`; a refusal that returns after all is a logic_error.
[[noreturn]] void refused(const Refusal& refuse, const std::string& message);
// A path as the messages of a refusal quote it: '<path>'.
std::string quoted(py::handle shown);

struct InPlaceTarget {
    int dir = -1;        // the directory the target lies in, held open since before the run
    std::string name;    // the target's name in it (file-system bytes)
    py::handle shown;    // what every error names
    bool fifo = false;   // a FIFO: open() waits for its reader
    double wait_seconds = 180;
};

// Copies the content of the regular file open at `from` into `to`, created as ">" creates it when it
// is gone by now. A target that is a symbolic link by now (one planted during the run) is not followed:
// refused, left as it is.
void write_in_place(int from, const InPlaceTarget& to, const Refusal& refuse);

}  // namespace common
