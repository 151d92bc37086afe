// Raising the OSError kind that Python's own file functions raise for an errno.
#pragma once

#include <pybind11/pybind11.h>

namespace common {
namespace py = pybind11;

// OSError(err, strerror(err), filename), as the matching subclass (FileNotFoundError for ENOENT,
// IsADirectoryError for EISDIR, ...), the way open() reports a failure.
[[noreturn]] void raise_os_error(int err, py::handle filename);
// OSError(err, message, filename): the same kind, with a text that says more than strerror(err).
[[noreturn]] void raise_os_error(int err, const char* message, py::handle filename);

}  // namespace common
