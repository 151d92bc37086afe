/*
 * Refuses NUL characters in texts meant as command words or file names, raising ValueError with
 * os's message. Path-like values are checked through os.fspath. refuse_nul_in_settings applies
 * this to every record value and the named keywords.
 */
#include "no_nul.hpp"

#include "text.hpp"

namespace common {

void refuse_nul(std::string_view text) {
    if (text.find('\0') == std::string_view::npos) return;
    PyErr_SetString(PyExc_ValueError, "embedded null byte");
    throw py::error_already_set();
}

void refuse_nul(py::handle value) {
    py::object text = py::reinterpret_borrow<py::object>(value);
    if (!PyUnicode_Check(text.ptr()) && !PyBytes_Check(text.ptr()) && PyObject_HasAttrString(text.ptr(), "__fspath__"))
        text = py::module_::import("os").attr("fspath")(text);
    if (PyUnicode_Check(text.ptr())) {
        // Searches the whole str for code point 0; -2 means the search itself raised, -1 that none
        // was found.
        const Py_ssize_t at = PyUnicode_FindChar(text.ptr(), 0, 0, PyUnicode_GetLength(text.ptr()), 1);
        if (at == -2) throw py::error_already_set();
        // Goes through the string_view overload so both paths raise the same message.
        if (at >= 0) refuse_nul(std::string_view("\0", 1));
    } else if (PyBytes_Check(text.ptr())) {
        refuse_nul(std::string_view(PyBytes_AS_STRING(text.ptr()), static_cast<size_t>(PyBytes_GET_SIZE(text.ptr()))));
    }
}

void refuse_nul_in_settings(py::handle record, py::handle keywords, std::initializer_list<const char*> names) {
    for (py::handle value : record.attr("values")()) refuse_nul(value);
    for (const char* name : names)
        if (keywords.contains(name)) refuse_nul(keywords[name]);
}

}  // namespace common
