// Builds, at import, a Python class that derives from a host Python class, with C++ methods.
//
// The class is made by the base's own metaclass (type(Base)(name, (Base,), ns)), so an ABC base keeps
// working; methods are pybind11 functions bound as ordinary instance methods.
#pragma once

#include <pybind11/pybind11.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace common {
namespace py = pybind11;

class PyClassBuilder {
public:
    PyClassBuilder(py::module_ module, const char* name, py::handle base, const char* doc);

    // Docstrings by method or property name, for the methods added after this call: a one-line summary,
    // then what the arguments and the result need said; help() shows each under the method's signature.
    PyClassBuilder& docs(std::map<std::string, const char*> table) {
        docs_ = std::move(table);
        return *this;
    }

    // Parameter lists by method name, for methods that bind their arguments themselves (py_args) and
    // so look like (*args, **kwargs) to pybind11: help() and inspect.signature show these instead.
    // Each is written as a Python parameter list, e.g. "(self, parmes, *, port=22, **kwargs)".
    PyClassBuilder& signatures(std::map<std::string, const char*> table) {
        signatures_ = std::move(table);
        return *this;
    }

    template <typename F, typename... Extra>
    PyClassBuilder& method(const char* name, F&& f, const Extra&... extra) {
        if (const auto found = signatures_.find(name); found != signatures_.end()) {
            // CPython's text-signature form, "<name>(...)\n--\n\n<doc>": __text_signature__ gets the list,
            // __doc__ the rest. pybind11's own signature line would come first and hide it.
            py::options options;
            options.disable_function_signatures();
            const char* doc = doc_of(name);
            const std::string text = std::string(internal_name(name)) + found->second + "\n--\n\n" + (doc ? doc : "");
            cls_.attr(name) = py::cpp_function(std::forward<F>(f), py::name(internal_name(name)), py::is_method(cls_),
                                               extra..., py::doc(text.c_str()));
        } else if (const char* doc = doc_of(name))
            cls_.attr(name) = py::cpp_function(std::forward<F>(f), py::name(internal_name(name)), py::is_method(cls_),
                                               extra..., py::doc(doc));
        else
            cls_.attr(name) = py::cpp_function(std::forward<F>(f), py::name(internal_name(name)), py::is_method(cls_), extra...);
        return *this;
    }

    // A method over a C function with the vectorcall convention (self, the arguments after it, their
    // count, the keyword names), bound as the built-in types bind theirs: a method descriptor, so a
    // call through the object makes no bound method and skips pybind11's dispatch. For methods on
    // per-call paths; `fn` keeps C++ exceptions inside (call_guarded). A `doc` beginning with
    // "name($self, ...)\n--\n\n" gives help() the signature.
    using FastMethod = PyObject* (*)(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
    PyClassBuilder& fast_method(const char* name, FastMethod fn, const char* doc);

    // A read-only property: assigning to it raises AttributeError.
    template <typename F>
    PyClassBuilder& property(const char* name, F&& getter, const char* doc = "") {
        if (const char* own = doc_of(name); own && !*doc) doc = own;
        py::cpp_function fget(std::forward<F>(getter), py::name(name), py::is_method(cls_));
        cls_.attr(name) = py::module_::import("builtins").attr("property")(fget, py::none(), py::none(), doc);
        return *this;
    }

    // Recomputes the abstract-method set now that every method is in, binds the class in the module.
    py::object finish();

    py::object cls() const { return cls_; }

private:
    // pybind11 handles a function named "__init__" as the constructor of one of its own types, which
    // this class is not; the constructor therefore goes by another function name.
    static const char* internal_name(const char* name);
    const char* doc_of(const char* name) const {
        const auto found = docs_.find(name);
        return found == docs_.end() ? nullptr : found->second;
    }

    py::module_ module_;
    py::object cls_;
    std::map<std::string, const char*> docs_;
    std::map<std::string, const char*> signatures_;
};

// The docstring of a public name that is a factory function, not a class: `doc`, then one line per
// public method and property of `cls`, the class of what it returns, with its parameters and the first
// line of its own summary. help() of a function shows no methods of its result; this names them.
std::string factory_doc(std::string_view doc, py::handle cls);

}  // namespace common
