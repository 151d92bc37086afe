// New Python values from the readers' plain ones.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string_view>

namespace linetally {
namespace py = pybind11;

// A new reference from the C API, or the pending Python error.
inline py::object steal(PyObject* p) {
    if (!p) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(p);
}
inline py::object int_of(int64_t v) { return steal(PyLong_FromLongLong(v)); }
// int(value) of a value as read.
inline py::object int_of(py::handle v) { return steal(PyNumber_Long(v.ptr())); }
// Text of valid UTF-8 (the readers check it).
inline py::object text_of(std::string_view s) {
    return steal(PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "strict"));
}

}  // namespace linetally
