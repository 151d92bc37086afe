/*
 * Runs a module body's import statements through importlib at run time and binds each result as an
 * attribute of the given module, where that module's code looks names up.
 */
#include "host_import.hpp"

#include <string>

namespace common {

void import_from(py::module_ m, const char* relative, std::initializer_list<const char*> names) {
    const std::string name = py::str(m.attr("__name__"));
    const auto dot = name.rfind('.');
    // For m named "pkg.sub" the package is "pkg", so ".util" resolves to "pkg.util"; a top-level m
    // passes no package.
    const std::string package = dot == std::string::npos ? "" : name.substr(0, dot);
    py::module_ importlib = py::module_::import("importlib");
    // importlib raises ImportError (or a subclass) for a relative import without a package, too.
    py::object source = importlib.attr("import_module")(relative, package.empty() ? py::object(py::none()) : py::object(py::str(package)));
    for (const char* n : names) {
        // A missing name raises ImportError worded like Python's own message; names bound before
        // it stay bound.
        if (!py::hasattr(source, n)) {
            const std::string msg = "cannot import name '" + std::string(n) + "' from '" +
                                    py::str(source.attr("__name__")).cast<std::string>() + "'";
            PyErr_SetString(PyExc_ImportError, msg.c_str());
            throw py::error_already_set();
        }
        m.attr(n) = source.attr(n);
    }
}

void import_modules(py::module_ m, std::initializer_list<const char*> modules) {
    // Each name is imported absolutely.
    for (const char* n : modules) m.attr(n) = py::module_::import(n);
}

}  // namespace common
