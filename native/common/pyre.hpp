// Python's own `re`, for patterns whose exact semantics matter (Unicode \w, lazy groups) on cold paths.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace common {
namespace py = pybind11;

// The compiled pattern, cached for the life of the process.
py::object regex(const std::string& pattern);
// re.escape(text)
std::string re_escape(const std::string& text);
// True when the pattern matches at the start of text (re.match).
bool re_match(const std::string& pattern, py::handle text);
// True when the pattern matches anywhere in text (re.search).
bool re_search(const std::string& pattern, py::handle text);
// re.sub(pattern, repl, text)
py::object re_sub(const std::string& pattern, py::handle repl, py::handle text);

}  // namespace common
