/*
 * Each function sets Python's error indicator and then throws error_already_set, so pybind11 hands
 * that exception back to Python.
 */
#include "host_error.hpp"

#include "text.hpp"

namespace common {

void raise_exception(py::handle exc) {
    // Passing the instance's own type keeps a subclass instance raised as that subclass.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.ptr())), exc.ptr());
    throw py::error_already_set();
}

void raise_host(py::handle module, const char* kind, std::string_view msg) {
    raise_exception(module.attr(kind)(from_utf8(msg)));
}

void raise_builtin(PyObject* type, std::string_view msg) {
    PyErr_SetObject(type, from_utf8(msg).ptr());
    throw py::error_already_set();
}

}  // namespace common
