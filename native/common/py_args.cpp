/*
 * Binds Python call arguments to a fixed parameter list the way CPython does, and raises TypeError
 * with CPython's wording. The vectorcall overload packs its C array into a tuple and dict and
 * defers to the `py::args` form. `no_arguments` and `one_argument` skip binding entirely for their
 * common call.
 */
#include "py_args.hpp"

#include <string>

namespace common {
namespace {

[[noreturn]] void type_error(const std::string& text) {
    PyErr_SetString(PyExc_TypeError, text.c_str());
    throw py::error_already_set();
}

// 'a', 'a' and 'b', 'a', 'b', and 'c' (Python's list of missing names).
std::string name_list(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        // Two names are joined by " and "; three or more use commas with ", and " before the last.
        if (i) out += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
        out += "'" + names[i] + "'";
    }
    return out;
}

}  // namespace

std::vector<py::object> bind_arguments(const char* qualname, std::initializer_list<Param> list,
                                       const py::args& args, const py::kwargs& kwargs, py::dict* rest) {
    const std::vector<Param> params(list);
    const std::string fn = std::string(qualname) + "()";
    // Python's order: positionals fill the parameters, then each keyword is placed (or refused), then
    // surplus positionals and missing parameters are reported.
    std::vector<py::object> values(params.size());
    // Positionals beyond the parameter count are left unplaced here and reported below, after the
    // keyword checks.
    for (size_t i = 0; i < args.size() && i < params.size(); ++i) values[i] = args[i];
    for (auto item : kwargs) {
        const std::string key = py::str(item.first);
        size_t at = 0;
        while (at < params.size() && key != params[at].name) ++at;
        if (at == params.size()) {
            // An unknown keyword is an error unless `rest` collects it.
            if (!rest) type_error(fn + " got an unexpected keyword argument '" + key + "'");
            (*rest)[item.first] = item.second;
            continue;
        }
        // A slot already filled, by a positional, means the keyword duplicates it.
        if (values[at]) type_error(fn + " got multiple values for argument '" + key + "'");
        values[at] = py::reinterpret_borrow<py::object>(item.second);
    }
    size_t required = 0;
    for (const Param& p : params)
        if (!p.fallback) ++required;
    if (args.size() > params.size()) {
        // Counts take self in, as Python's do.
        const std::string takes = required == params.size()
                                      ? std::to_string(params.size() + 1)
                                      : "from " + std::to_string(required + 1) + " to " + std::to_string(params.size() + 1);
        type_error(fn + " takes " + takes + (takes == "1" ? " positional argument but " : " positional arguments but ") +
                   std::to_string(args.size() + 1) + " were given");
    }
    std::vector<std::string> missing;
    for (size_t i = 0; i < params.size(); ++i)
        if (!values[i] && !params[i].fallback) missing.emplace_back(params[i].name);
    if (!missing.empty()) {
        type_error(fn + " missing " + std::to_string(missing.size()) + " required positional argument" +
                   (missing.size() == 1 ? "" : "s") + ": " + name_list(missing));
    }
    for (size_t i = 0; i < params.size(); ++i)
        if (!values[i]) values[i] = params[i].fallback;
    return values;
}

std::vector<py::object> bind_arguments(const char* qualname, std::initializer_list<Param> params,
                                       PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, py::dict* rest) {
    auto positional = py::reinterpret_steal<py::args>(PyTuple_New(nargs));
    if (!positional) throw py::error_already_set();
    // PyTuple_SET_ITEM takes over a reference, so each borrowed argument gets a new one first.
    for (Py_ssize_t i = 0; i < nargs; ++i) PyTuple_SET_ITEM(positional.ptr(), i, Py_NewRef(args[i]));
    py::kwargs keywords;
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t i = 0; i < nkw; ++i)
        keywords[PyTuple_GET_ITEM(kwnames, i)] = py::reinterpret_borrow<py::object>(args[nargs + i]);
    return bind_arguments(qualname, params, positional, keywords, rest);
}

void no_arguments(const char* qualname, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // Binding to no parameters is used only to raise CPython's TypeError for whatever was passed.
    if (nargs || kwnames) bind_arguments(qualname, {}, args, nargs, kwnames);
}

PyObject* one_argument(const char* qualname, const char* param, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames, py::object& keep) {
    // The common call returns the borrowed argument as is. Otherwise the bound value is returned,
    // and `keep` holds it after the vector is gone.
    if (nargs == 1 && !kwnames) return args[0];
    keep = bind_arguments(qualname, {param}, args, nargs, kwnames)[0];
    return keep.ptr();
}

}  // namespace common
