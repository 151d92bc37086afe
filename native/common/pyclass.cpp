#include "pyclass.hpp"

#include <string_view>

namespace common {

PyClassBuilder::PyClassBuilder(py::module_ module, const char* name, py::handle base, const char* doc)
    : module_(module) {
    py::dict ns;
    ns["__module__"] = module.attr("__name__");
    ns["__qualname__"] = name;
    ns["__doc__"] = doc;
    py::object metaclass = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(Py_TYPE(base.ptr())));
    cls_ = metaclass(name, py::make_tuple(base), ns);
}

const char* PyClassBuilder::internal_name(const char* name) {
    return std::string_view(name) == "__init__" ? "initialise" : name;
}

PyClassBuilder& PyClassBuilder::fast_method(const char* name, FastMethod fn, const char* doc) {
    // The descriptor keeps a pointer to its table: made once per class at import, never freed.
    auto* def = new PyMethodDef{name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(fn)),
                                METH_FASTCALL | METH_KEYWORDS, doc};
    PyObject* descr = PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(cls_.ptr()), def);
    if (!descr) throw py::error_already_set();
    cls_.attr(name) = py::reinterpret_steal<py::object>(descr);
    return *this;
}

py::object PyClassBuilder::finish() {
    py::module_ abc = py::module_::import("abc");
    if (py::hasattr(abc, "update_abstractmethods")) abc.attr("update_abstractmethods")(cls_);
    module_.attr(py::str(cls_.attr("__name__"))) = cls_;
    return cls_;
}

}  // namespace common
