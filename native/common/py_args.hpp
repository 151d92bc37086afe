// Argument binding with Python's own rules and TypeError texts, for C++ methods that must look like
// Python functions to a caller that passes a wrong count or a wrong keyword.
#pragma once

#include <pybind11/pybind11.h>

#include <initializer_list>
#include <vector>

namespace common {
namespace py = pybind11;

// Binds args (after self) and kwargs to the required parameters `names` of the method `qualname`
// ("Class.method"), as Python binds `def method(self, <names>)`; returns the values in parameter order.
std::vector<py::object> bind_arguments(const char* qualname, std::initializer_list<const char*> names,
                                       const py::args& args, const py::kwargs& kwargs);

}  // namespace common
