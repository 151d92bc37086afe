// Whole-file reads through the host's own `open`, so a missing or unreadable file, or text that does not
// decode, fails with the host's own error.
#pragma once

#include <pybind11/pybind11.h>

namespace common {
namespace py = pybind11;

// open(path, mode).read(), the file closed again whatever happens.
py::object read_host_file(py::handle path, const char* mode);

}  // namespace common
