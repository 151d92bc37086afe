// Item access on host maps with Python's exact semantics, fast for plain dicts.
//
// Parameter maps come from the host as dicts, but a subclass (or any mapping) must behave as the
// subscript and `.get` of Python would, __missing__ and its error texts included.
#pragma once

#include <pybind11/pybind11.h>

namespace common {
namespace py = pybind11;

// mapping[key]: KeyError (or the mapping's own error) when absent.
py::object get_item(py::handle mapping, py::handle key);
// mapping.get(key, fallback).
py::object get_or(py::handle mapping, py::handle key, py::handle fallback);
// mapping[key] = value.
void set_item(py::handle mapping, py::handle key, py::handle value);
// The get-append-update idiom through the map's own get and update: appends value to the list under
// key (a new list when there is none), e.g. an error line to a run's "errlines".
void append_under(py::handle mapping, const char* key, py::handle value);
// d.setdefault(key, []).append(value) on a dict the module made itself: the per-line path of a
// collector, without the method calls of append_under.
void setdefault_append(py::dict d, py::handle key, py::handle value);

}  // namespace common
