/*
 * Raises OSError for an errno, which Python turns into the matching subclass.
 */
#include "os_error.hpp"

#include <cerrno>

namespace common {

void raise_os_error(int err, py::handle filename) {
    errno = err;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, filename.ptr());
    throw py::error_already_set();
}

void raise_os_error(int err, const char* message, py::handle filename) {
    PyObject* error = PyObject_CallFunction(PyExc_OSError, "isO", err, message, filename.ptr());
    if (error) {
        // Raising under the instance's own type keeps that subclass; a failed construction
        // propagates its own error.
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error)), error);
        Py_DECREF(error);
    }
    throw py::error_already_set();
}

}  // namespace common
