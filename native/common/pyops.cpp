/*
 * Wraps CPython's abstract object calls so each operator behaves and fails as the same Python
 * expression would. A null result or a negative status becomes py::error_already_set, which
 * carries the interpreter's pending error. Each new reference is owned by a py::object.
 */
#include "pyops.hpp"

#include "text.hpp"

namespace common {
namespace {

bool compare(py::handle a, py::handle b, int op) {
    PyObject* result = PyObject_RichCompare(a.ptr(), b.ptr(), op);
    if (!result) throw py::error_already_set();
    // reinterpret_steal takes over the new reference from PyObject_RichCompare. The truth of a
    // non-bool result, such as an array, is then taken as Python's own truth test would take it.
    return truthy(py::reinterpret_steal<py::object>(result));
}

}  // namespace

py::str concat_text(std::initializer_list<py::handle> parts) {
    py::list texts;
    for (py::handle part : parts) texts.append(py::str(part));
    // With no parts the join gives an empty str.
    return py::str("").attr("join")(texts);
}

py::object py_add(py::handle a, py::handle b) {
    PyObject* sum = PyNumber_Add(a.ptr(), b.ptr());
    if (!sum) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(sum);
}

bool py_eq(py::handle a, py::handle b) { return compare(a, b, Py_EQ); }
bool py_ne(py::handle a, py::handle b) { return compare(a, b, Py_NE); }

bool py_in(py::handle item, py::handle container) {
    // PySequence_Contains gives -1 on error, 0 when absent and 1 when found.
    const int found = PySequence_Contains(container.ptr(), item.ptr());
    if (found < 0) throw py::error_already_set();
    return found == 1;
}

}  // namespace common
