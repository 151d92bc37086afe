/*
 * Keeps a module's object and its runner attribute name, and routes every host-error raise and
 * every log through them. The error kind, logger and runner are looked up on the module at each
 * call. error_kind checks once that a name is bound to an exception class. The raise methods build
 * the exception by calling that attribute with a scrubbed message or scrubbed text keywords, set
 * it as the pending Python error, and throw error_already_set.
 */
#include "module_context.hpp"

#include "text.hpp"

namespace common {
namespace {

[[noreturn]] void raise_object(py::handle exc) {
    // Raising under the instance's own type keeps its subclass, and passing the instance avoids
    // building it a second time.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.ptr())), exc.ptr());
    throw py::error_already_set();
}

}  // namespace

void ModuleContext::bind(py::module_ m, const char* logger_name, const char* runner) {
    // The extra reference is never released, so the raw module_ pointer stays valid for the life
    // of the process.
    Py_XINCREF(m.ptr());
    module_ = m.ptr();
    runner_ = runner;
    m.attr("logger") = py::module_::import("logging").attr("getLogger")(logger_name);
}

py::module_ ModuleContext::module() const { return py::reinterpret_borrow<py::module_>(module_); }

HostError ModuleContext::error_kind(const char* name) const {
    py::module_ m = module();
    if (!py::hasattr(m, name)) {
        PyErr_Format(PyExc_ImportError, "host error kind '%s' is not bound in module '%s'", name,
                     py::str(m.attr("__name__")).cast<std::string>().c_str());
        throw py::error_already_set();
    }
    py::object kind = m.attr(name);
    if (!PyType_Check(kind.ptr()) || !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(kind.ptr()),
                                                        reinterpret_cast<PyTypeObject*>(PyExc_BaseException))) {
        PyErr_Format(PyExc_ImportError, "host name '%s' is no exception class", name);
        throw py::error_already_set();
    }
    return HostError(name);
}

void ModuleContext::raise_instead(HostError kind, std::string_view msg, const py::error_already_set& cause,
                                  const Scrub& scrub) const {
    py::object exc = module().attr(kind.name())(from_utf8(scrub(std::string(msg))));
    // SetContext steals a reference, hence inc_ref; the caught error becomes __context__ as if
    // raised inside its handler.
    if (cause.value()) PyException_SetContext(exc.ptr(), cause.value().inc_ref().ptr());
    raise_object(exc);
}

void ModuleContext::raise_object(py::handle exc) const { common::raise_object(exc); }

void ModuleContext::raise(HostError kind, std::string_view msg, const Scrub& scrub) const {
    raise_object(module().attr(kind.name())(from_utf8(scrub(std::string(msg)))));
}

void ModuleContext::raise_kw(HostError kind, py::dict kwargs, const Scrub& scrub) const {
    py::dict clean;
    for (auto item : kwargs)
        clean[item.first] = PyUnicode_Check(item.second.ptr()) ? py::object(scrub(item.second))
                                                               : py::reinterpret_borrow<py::object>(item.second);
    raise_object(module().attr(kind.name())(**clean));
}

void ModuleContext::raise_builtin(PyObject* type, std::string_view msg, const Scrub& scrub) const {
    PyErr_SetObject(type, from_utf8(scrub(std::string(msg))).ptr());
    throw py::error_already_set();
}

void ModuleContext::log(Level level, std::string_view msg, const Scrub& scrub) const {
    // Indexed in Level's order, Debug 0 to Error 3, so Level::Warning calls logger.warning.
    static const char* names[] = {"debug", "info", "warning", "error"};
    logger().attr(names[static_cast<int>(level)])(from_utf8(scrub(std::string(msg))));
}

}  // namespace common
