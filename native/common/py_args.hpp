// Argument binding with Python's own rules and TypeError texts, for C++ methods that must look like
// Python functions to a caller that passes a wrong count or a wrong keyword.
#pragma once

#include <pybind11/pybind11.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace common {
namespace py = pybind11;

// One parameter of such a method: required, or with the value it takes when not passed.
struct Param {
    Param(const char* name) : name(name) {}
    Param(const char* name, py::object fallback) : name(name), fallback(std::move(fallback)) {}
    const char* name;
    py::object fallback;  // null: required
};

// Binds args (after self) and kwargs to the parameters `params` of the method `qualname`
// ("Class.method"), as Python binds `def method(self, <params>)`; returns the values in parameter
// order. With `rest`, the method also takes **kwargs: a keyword that names no parameter goes there.
std::vector<py::object> bind_arguments(const char* qualname, std::initializer_list<Param> params,
                                       const py::args& args, const py::kwargs& kwargs, py::dict* rest = nullptr);

// The same for a method called by vectorcall: `nargs` positionals, then one value per name of
// `kwnames` (a tuple, or null). Fast methods take their common call (positionals only) directly and
// come here for the rest.
std::vector<py::object> bind_arguments(const char* qualname, std::initializer_list<Param> params,
                                       PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                                       py::dict* rest = nullptr);

// The vectorcall forms of `f(self)` and `f(self, <param>)`: the common call costs no binding; any
// other raises the TypeError Python's binding raises. `keep` holds a value bound from a keyword.
void no_arguments(const char* qualname, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* one_argument(const char* qualname, const char* param, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames, py::object& keep);

}  // namespace common
