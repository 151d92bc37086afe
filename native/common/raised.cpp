/*
 * Moves this thread's pending exception out and back in as one object. The choice is made at
 * compile time: from 3.12 the interpreter's single-object calls are used; before that, the
 * fetch/normalise/restore triple is used.
 */
#include "raised.hpp"

namespace common {

PyObject* take_raised() noexcept {
#if PY_VERSION_HEX >= 0x030C0000
    return PyErr_GetRaisedException();
#else
    PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
    PyErr_Fetch(&type, &value, &tb);
    if (!type) return nullptr;
    PyErr_NormalizeException(&type, &value, &tb);
    // The traceback is attached to the value so that the one object returned still carries it once
    // type and tb are released.
    if (value && tb) PyException_SetTraceback(value, tb);
    Py_XDECREF(type);
    Py_XDECREF(tb);
    return value;
#endif
}

void restore_raised(PyObject* exc) noexcept {
    if (!exc) return;
#if PY_VERSION_HEX >= 0x030C0000
    PyErr_SetRaisedException(exc);
#else
    // PyErr_Restore takes over three references: a new one to exc's type, exc itself, and the
    // traceback, which PyException_GetTraceback returns as a new reference or as null.
    PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(exc))), exc, PyException_GetTraceback(exc));
#endif
}

void chain_raised(PyObject* earlier) noexcept {
    if (!earlier) return;
    PyObject* later = take_raised();
    if (!later) {
        restore_raised(earlier);
        return;
    }
    if (later != earlier) PyException_SetContext(later, earlier);  // never its own context
    else Py_DECREF(earlier);
    restore_raised(later);
}

}  // namespace common
