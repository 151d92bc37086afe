// The warning pattern through Python's own `re`, for a part the C++ matcher is unsure of (a non-ASCII
// character where \d may match a digit of another script).
#pragma once

#include <pybind11/pybind11.h>

#include <string_view>

namespace buildlint {
namespace py = pybind11;

// The pattern's four groups (file, line, column, msg) as str, or None when the part does not match.
py::object python_match_warning(std::string_view part);

}  // namespace buildlint
