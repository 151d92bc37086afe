// Python operators with their exact semantics, for module glue that must behave as the host's Python
// would (no identity shortcut in comparisons, str() of each part in concatenations).
#pragma once

#include <pybind11/pybind11.h>

#include <initializer_list>

namespace common {
namespace py = pybind11;

// str() of each part, joined with nothing in between.
py::str concat_text(std::initializer_list<py::handle> parts);
// `a + b` (e.g. a fixed text and a value that may not be text: the TypeError is Python's own).
py::object py_add(py::handle a, py::handle b);
// `a == b` / `a != b`, the result's truth taken.
bool py_eq(py::handle a, py::handle b);
bool py_ne(py::handle a, py::handle b);
// `item in container`.
bool py_in(py::handle item, py::handle container);

}  // namespace common
