// A Python list of ints from C++ numbers, e.g. the line numbers a reader collected.
#pragma once

#include <pybind11/pybind11.h>

#include <vector>

namespace common {
namespace py = pybind11;

py::list int_list(const std::vector<long long>& values);

}  // namespace common
