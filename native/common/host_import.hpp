// The module body's imports of host modules and names.
#pragma once

#include <pybind11/pybind11.h>

#include <initializer_list>

namespace common {
namespace py = pybind11;

// `from <relative> import <names...>` as the module body of `m` would run it: resolved against the
// package of m's own __name__; binds each name as an attribute of m. A missing module or name raises
// ImportError, which fails the import of m.
void import_from(py::module_ m, const char* relative, std::initializer_list<const char*> names);

// Binds each standard-library module under its own name in m.
void import_modules(py::module_ m, std::initializer_list<const char*> modules);

}  // namespace common
