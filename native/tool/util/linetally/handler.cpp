// Construction, the language table and its resolution, the language-filter tokens, _encode.
#include <string>

#include "command.hpp"
#include "languages.hpp"
#include "linetally.hpp"

namespace linetally {
namespace {

// The table is rebuilt from the current support_language_list on every call. Two names with the
// same lower-case form keep the later one. Unmatched languages are logged and dropped, and the
// result may repeat a name.
py::list filter_languages(py::object self, py::object languages) {
    py::list filtered;
    // The object's table, as it stands now, keyed by the lower-cased names.
    py::dict table;
    for (py::handle name : self.attr("support_language_list")) table[name.attr("lower")()] = name;
    py::object aliases = module().attr("CLOC_LANGUAGE_MAPS");
    for (py::handle lang : languages) {
        // The host's aliases first, by exact key; their names are taken as they stand.
        if (aliases.contains(lang)) {
            for (py::handle name : aliases[lang]) filtered.append(name);
            continue;
        }
        // str.lower() itself: a few non-ASCII letters lower-case to ASCII ones.
        PyObject* found = PyDict_GetItemWithError(table.ptr(), lang.attr("lower")().ptr());
        if (found) {
            filtered.append(found);
        } else if (PyErr_Occurred()) {
            throw py::error_already_set();
        } else {
            log(common::Level::Warning, common::py_format("language filter: %s not matched", py::make_tuple(lang)));
        }
    }
    return filtered;
}

// None or an empty request resolves to None. Otherwise the result is the comma-joined names from
// filter_languages, called through self: ["PYTHON"] with a table entry "Python" gives "Python".
py::object resolved(py::object self, py::object languages) {
    if (!common::truthy(languages)) return py::none();
    return py::str(",").attr("join")(self.attr("filter_languages")(languages));
}

void init(py::object self, py::object task_directory, py::object incr_scan, py::object task_params,
          py::object include_languages, py::object exclude_languages, py::object is_metric) {
    self.attr("_task_dir") = task_directory;
    self.attr("_incr_scan") = incr_scan;
    self.attr("_task_params") = task_params;
    self.attr("_is_metric") = is_metric;
    py::object join = module().attr("os").attr("path").attr("join");
    self.attr("_cloc_total_file") = join(task_directory, "cloc_total_result.json");
    self.attr("_cloc_diff_file") = join(task_directory, "cloc_diff_result.json");
    // Both attributes exist before resolution calls filter_languages through self.
    self.attr("_include_languages") = py::none();
    self.attr("_exclude_languages") = py::none();
    self.attr("_include_languages") = resolved(self, include_languages);
    self.attr("_exclude_languages") = resolved(self, exclude_languages);
}

// The list is changed in place, and the same object is returned.
py::object add_lang_filter(py::object self, py::object cloc_cmd) {
    py::object include = self.attr("_include_languages");
    if (common::is_set(include)) cloc_cmd.attr("append")(lang_filter_token("--include-lang=", include));
    py::object exclude = self.attr("_exclude_languages");
    if (common::is_set(exclude)) cloc_cmd.attr("append")(lang_filter_token("--exclude-lang=", exclude));
    return cloc_cmd;
}

py::str encode() {
    py::object system = module().attr("platform").attr("system")();
    const std::string name = common::to_utf8(system);
    if (name == "Linux" || name == "Darwin") return py::str("UTF-8");
    if (name == "Windows") return py::str("GBK");
    // Any platform other than Linux, Darwin or Windows raises a plain Exception that names it.
    PyErr_SetObject(PyExc_Exception, common::py_format("Unknown platform[%s]", py::make_tuple(system)).ptr());
    throw py::error_already_set();
}

}  // namespace

namespace {
common::ModuleContext g_context;
}  // namespace

const common::ModuleContext& context() { return g_context; }

// bind_module stores the module in g_context, which module() and log() read.
void bind_module(py::module_ m) { g_context.bind(m, "tool.util.linetally"); }

py::module_ module() { return context().module(); }

void log(common::Level level, py::handle msg) { context().log(level, common::to_utf8(msg)); }

void add_handler_methods(common::PyClassBuilder& cls) {
    py::list names;
    // The list is set on the class, so filter_languages, which reads it through self, sees an
    // instance attribute of the same name first.
    for (std::string_view name : kClocLanguages) names.append(py::str(name.data(), name.size()));
    cls.cls().attr("support_language_list") = names;
    cls.method("__init__", &init, py::arg("task_directory"), py::arg("incr_scan") = false,
               py::arg("task_params") = py::none(), py::arg("include_languages") = py::none(),
               py::arg("exclude_languages") = py::none(), py::arg("is_metric") = false,
               "A counter for task_directory and the language filters; the arguments are LineTallyHandler's.");
    cls.method("filter_languages", &filter_languages, py::arg("languages"),
               "The cloc names of the requested languages (aliases first, then the table, case-blind).");
}

void add_lang_filter_methods(common::PyClassBuilder& cls) {
    // A class-level operation: callable on the class or on any object.
    py::object builtins = py::module_::import("builtins");
    // Wrapping the function in staticmethod lets calls through an instance pass no self.
    cls.cls().attr("_encode") = builtins.attr("staticmethod")(
        py::cpp_function(&encode, py::name("_encode"), "The text encoding of the platform's reports: UTF-8 or GBK."));
    cls.method("add_lang_filter", &add_lang_filter, py::arg("cloc_cmd"),
               "Appends the language options to the cloc command and returns that same list.");
}

}  // namespace linetally
