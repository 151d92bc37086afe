// Raising the host's exception types from C++.
#pragma once

#include <pybind11/pybind11.h>

#include <string_view>

namespace common {
namespace py = pybind11;

// Raises an exception object (an instance) as it stands.
[[noreturn]] void raise_exception(py::handle exc);
// Raises `kind`, a name bound in `module` (looked up now, so a host can rebind it), built with msg.
[[noreturn]] void raise_host(py::handle module, const char* kind, std::string_view msg);
// Raises a built-in exception type (e.g. PyExc_FileNotFoundError) with msg.
[[noreturn]] void raise_builtin(PyObject* type, std::string_view msg);

}  // namespace common
