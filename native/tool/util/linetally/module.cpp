// Module body of tool.util.linetally: the standard modules, the host names, the module logger, the
// class LineTally and its factory LineTallyHandler.
#include "../../../common/host_import.hpp"
#include "linetally.hpp"

namespace py = pybind11;

namespace {

// Passed to common::factory_doc together with the finished class; the text it returns becomes
// LineTallyHandler's docstring, so the factory's help describes its arguments and the class it
// builds.
constexpr const char* kHandlerDoc =
    "Returns a new LineTally for the task directory and language filters.\n"
    "\n"
    "task_directory receives cloc's reports. incr_scan: an incremental scan, whose totals count no\n"
    "line as added. task_params and is_metric go to the host's path filter (count_summary with\n"
    "filter_flag=True). include_languages / exclude_languages: lists of the host's aliases\n"
    "(CLOC_LANGUAGE_MAPS) or cloc's language names in any case; unknown names are logged and\n"
    "dropped.";

}  // namespace

PYBIND11_MODULE(linetally, m) {
    m.doc() = "Line counts per file and per language with cloc: LineTallyHandler.";
    // These become attributes of the module itself. The methods reach them through
    // module().attr(...) at call time, so a test that rebinds, say, the module's os or json
    // changes what every later call uses.
    common::import_modules(m, {"os", "json", "time", "logging", "platform"});
    common::import_from(m, "util.pathfilter", {"FilterPathUtil"});
    common::import_from(m, "util.subprocc", {"SubProcController"});
    common::import_from(m, "tool.util.language_maps", {"CLOC_LANGUAGE_MAPS"});
    // The module context must be bound before any method can run, because module(), context() and
    // log all read it.
    linetally::bind_module(m);  // the logger named after the module

    common::PyClassBuilder cls(m, "LineTally", py::module_::import("builtins").attr("object"),
                               "Counts lines of code of a source tree with cloc; made by LineTallyHandler(...).\n"
                               "\n"
                               "total_count and total_count_with_languages count one tree, per file and per\n"
                               "language; diff_count counts the change between two trees; count_summary adds file\n"
                               "records up. cloc runs in the current directory and writes its JSON reports into the\n"
                               "task directory (cloc_total_result.json, cloc_diff_result.json,\n"
                               "last_cloc_total_result.json), where they stay. The language filters go on every cloc\n"
                               "command line, and so does --config=/dev/null: a user's cloc options file\n"
                               "(~/.config/cloc/options.txt) changes no count.");
    // Each installer adds its concern's methods to the builder in the order the class holds them.
    // add_report_methods also keeps the installed read_cloc_result_json so own_reader can
    // recognise it later, so it has to run before finish().
    linetally::add_handler_methods(cls);
    linetally::add_report_methods(cls);
    linetally::add_lang_filter_methods(cls);
    linetally::add_run_methods(cls);
    linetally::add_filter_methods(cls);
    linetally::add_total_methods(cls);
    linetally::add_diff_methods(cls);
    linetally::add_count_summary(cls);
    // The finished class object. It is used here only to build the factory's docstring; the
    // factory itself looks the class up by name.
    py::object line_tally = cls.finish();

    m.def(
        "LineTallyHandler",
        [](py::object task_directory, py::object incr_scan, py::object task_params, py::object include_languages,
           py::object exclude_languages, py::object is_metric) {
            // LineTally is looked up on the module at each call instead of reusing line_tally, so
            // a rebound module attribute is what gets built. task_directory goes positionally and
            // the other five go as keywords.
            return linetally::module().attr("LineTally")(task_directory, py::arg("incr_scan") = incr_scan,
                                                         py::arg("task_params") = task_params,
                                                         py::arg("include_languages") = include_languages,
                                                         py::arg("exclude_languages") = exclude_languages,
                                                         py::arg("is_metric") = is_metric);
        },
        py::arg("task_directory"), py::arg("incr_scan") = false, py::arg("task_params") = py::none(),
        py::arg("include_languages") = py::none(), py::arg("exclude_languages") = py::none(),
        py::arg("is_metric") = false,
        common::factory_doc(kHandlerDoc, line_tally).c_str());
}
