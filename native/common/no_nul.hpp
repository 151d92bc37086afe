// A NUL byte in a text that becomes a command word or a file name: the shell and every C string end
// the text there, so the tool would act on a shorter name than the caller gave. Refused the way
// Python's os and subprocess refuse it, ValueError("embedded null byte"), before anything runs.
#pragma once

#include <pybind11/pybind11.h>

#include <initializer_list>
#include <string_view>

namespace common {
namespace py = pybind11;

void refuse_nul(std::string_view text);
// A str, bytes or os.PathLike value (its fspath); any other value passes (its own rules apply).
void refuse_nul(py::handle value);
// A driver's settings, as above: every value of its parameter record's dict and the keywords of
// `names` among `keywords`.
void refuse_nul_in_settings(py::handle record, py::handle keywords, std::initializer_list<const char*> names);

}  // namespace common
