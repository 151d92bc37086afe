/*
 * Reads and writes items of any mapping with Python's subscript and get semantics. The dict C API
 * is used only for exact dicts, so subclasses keep __missing__ and their overridden methods.
 * append_under goes through the mapping's own get and update, while setdefault_append works on a
 * plain dict directly.
 */
#include "mapping.hpp"

namespace common {

py::object get_item(py::handle mapping, py::handle key) {
    if (PyDict_CheckExact(mapping.ptr())) {
        // A borrowed reference; null means absent or failed, and PyErr_Occurred tells the two
        // apart, e.g. an unhashable key.
        PyObject* v = PyDict_GetItemWithError(mapping.ptr(), key.ptr());
        if (v) return py::reinterpret_borrow<py::object>(v);
        if (PyErr_Occurred()) throw py::error_already_set();
        // A tuple key would be unpacked by PyErr_SetObject; wrap it as dict.__getitem__ does.
        py::object arg = PyTuple_Check(key.ptr()) ? py::object(py::make_tuple(key))
                                                  : py::reinterpret_borrow<py::object>(key);
        PyErr_SetObject(PyExc_KeyError, arg.ptr());
        throw py::error_already_set();
    }
    // Subclasses and other mappings take the full subscript, so __missing__ and their own error
    // texts apply; the result is a new reference.
    PyObject* v = PyObject_GetItem(mapping.ptr(), key.ptr());
    if (!v) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(v);
}

py::object get_or(py::handle mapping, py::handle key, py::handle fallback) {
    if (PyDict_CheckExact(mapping.ptr())) {
        PyObject* v = PyDict_GetItemWithError(mapping.ptr(), key.ptr());
        if (v) return py::reinterpret_borrow<py::object>(v);
        if (PyErr_Occurred()) throw py::error_already_set();
        return py::reinterpret_borrow<py::object>(fallback);
    }
    return mapping.attr("get")(key, fallback);
}

void set_item(py::handle mapping, py::handle key, py::handle value) {
    if (PyObject_SetItem(mapping.ptr(), key.ptr(), value.ptr()) < 0) throw py::error_already_set();
}

void append_under(py::handle mapping, const char* key, py::handle value) {
    // The list is changed and then written back through update, so the mapping's own update always
    // sees the new list.
    py::list values = mapping.attr("get")(key, py::list());
    values.append(value);
    py::dict update;
    update[key] = values;
    mapping.attr("update")(update);
}

void setdefault_append(py::dict d, py::handle key, py::handle value) {
    PyObject* list = PyDict_GetItemWithError(d.ptr(), key.ptr());
    if (!list) {
        if (PyErr_Occurred()) throw py::error_already_set();
        py::list fresh;
        set_item(d, key, fresh);
        // Borrowed from the dict, which now holds the list, so it stays alive after fresh goes out
        // of scope.
        list = fresh.ptr();
    }
    if (PyList_Append(list, value.ptr()) != 0) throw py::error_already_set();
}

}  // namespace common
