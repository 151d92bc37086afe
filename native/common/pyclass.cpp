/*
 * Creates a Python class at import by calling the base's metaclass, adds method descriptors over C
 * vectorcall functions, and then registers the class in the module. `finish` must come after every
 * method is added, so that abstract-method bookkeeping sees them. `factory_doc` builds a help text
 * that lists a class's public methods and properties, each with a parameter list taken from its
 * text signature or from pybind11's docstring line.
 */
#include "pyclass.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "text.hpp"

namespace common {

PyClassBuilder::PyClassBuilder(py::module_ module, const char* name, py::handle base, const char* doc)
    : module_(module) {
    py::dict ns;
    ns["__module__"] = module.attr("__name__");
    ns["__qualname__"] = name;
    ns["__doc__"] = doc;
    // The metaclass is the type of the base itself, so an ABCMeta base makes an ABCMeta class.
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
    // A method descriptor binds like a built-in method, so a call through an instance goes
    // straight to `fn` with self.
    PyObject* descr = PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(cls_.ptr()), def);
    if (!descr) throw py::error_already_set();
    // The descriptor's new reference is stolen, so the class attribute holds its only owned
    // reference.
    cls_.attr(name) = py::reinterpret_steal<py::object>(descr);
    return *this;
}

py::object PyClassBuilder::finish() {
    py::module_ abc = py::module_::import("abc");
    // Called only where `abc` provides it; it recomputes `__abstractmethods__`, since methods were
    // added after the class was created.
    if (py::hasattr(abc, "update_abstractmethods")) abc.attr("update_abstractmethods")(cls_);
    module_.attr(py::str(cls_.attr("__name__"))) = cls_;
    return cls_;
}

namespace {

// "name(a, b=1)" for a method: from its text signature, else from the line pybind11 writes first in
// its docstring ("name(self: object, a: object, b: object = 1) -> T"), else the name alone. `rest`
// becomes the docstring without that line.
std::string call_form(const std::string& name, py::handle fn, std::string& rest) {
    std::string params;
    py::object text_signature = py::getattr(fn, "__text_signature__", py::none());
    const std::string open = name + "(";
    if (!text_signature.is_none()) {
        params = to_utf8(text_signature);
        // A text signature such as "(self, a)" loses its outer parentheses, leaving "self, a".
        params = params.substr(1, params.size() - 2);
    } else if (rest.compare(0, open.size(), open) == 0) {
        const size_t line_end = rest.find('\n');
        // The last ") -> " on the first line ends the parameters; with no newline, the whole text
        // is searched.
        const size_t close = rest.rfind(") -> ", line_end);
        if (close == std::string::npos || close < open.size()) return name;
        params = rest.substr(open.size(), close - open.size());
        rest = line_end == std::string::npos ? std::string() : rest.substr(line_end + 1);
    } else {
        return name;
    }
    // "self: object, a: object, b: object = 1" becomes "self, a, b=1"; the loop below then removes
    // "self, ".
    params = replace_all(replace_all(params, ": object", ""), " = ", "=");
    // The forms with a comma come first, so "self, a" loses its comma too.
    for (std::string_view self : {"$self, ", "self, ", "$self", "self"})
        if (params.compare(0, self.size(), self) == 0) {
            params.erase(0, self.size());
            break;
        }
    return name + "(" + params + ")";
}

// The first non-blank line of a docstring, without its indentation.
std::string first_line(const std::string& doc) {
    size_t at = 0;
    while (at < doc.size()) {
        const size_t end = std::min(doc.find('\n', at), doc.size());
        std::string line = doc.substr(at, end - at);
        const size_t start = line.find_first_not_of(" \t");
        if (start != std::string::npos) return line.substr(start);
        at = end + 1;
    }
    return {};
}

}  // namespace

std::string factory_doc(std::string_view doc, py::handle cls) {
    py::object property = py::module_::import("builtins").attr("property");
    std::vector<std::string> lines;
    // Only the class's own `__dict__` is read, so inherited methods are not listed; private names
    // and plain data attributes are skipped.
    for (auto item : cls.attr("__dict__").attr("items")()) {
        const std::string name = to_utf8(item[py::int_(0)]);
        py::object value = item[py::int_(1)];
        if (name.empty() || name[0] == '_') continue;
        const bool is_property = py::isinstance(value, property);
        if (!is_property && !PyCallable_Check(value.ptr())) continue;
        py::object own = value.attr("__doc__");
        std::string rest = own.is_none() ? std::string() : to_utf8(own);
        const std::string call = is_property ? name + " (property)" : call_form(name, value, rest);
        const std::string summary = first_line(rest);
        lines.push_back("    " + call + (summary.empty() ? "" : ": " + summary));
    }
    std::sort(lines.begin(), lines.end());
    std::string out(doc);
    out += "\n\nWhat it returns, a " + to_utf8(cls.attr("__name__")) + ", has these methods (help() of the object ";
    out += "shows them in full):\n";
    for (const auto& line : lines) out += line + "\n";
    // Drops the final newline: the one after the last method line, or the header's own when no
    // method is listed.
    out.pop_back();
    return out;
}

}  // namespace common
