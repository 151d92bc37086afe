// Shared declarations of tool.util.linetally: the module handle, the report loading and record
// building the counts share, and the installers that put each concern's methods on LineTally.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

#include "../../../common/module_context.hpp"
#include "../../../common/pyclass.hpp"
#include "../../../common/text.hpp"

namespace linetally {
namespace py = pybind11;

// The module's context, bound once by the module body (which also binds `logger`). The host names
// (SubProcController, FilterPathUtil, CLOC_LANGUAGE_MAPS) and the standard modules are looked up on
// the module at call time, so a host or a test can rebind them.
const common::ModuleContext& context();
void bind_module(py::module_ m);
py::module_ module();
// Logs msg (formatted already) through the module's logger.
void log(common::Level level, py::handle msg);

// A report file as the records read it: strict UTF-8 (or GBK, with its warning), backslashes
// folded. Raises what opening, reading or the GBK decode raise.
std::string load_report(py::handle path);
// The loaded text parsed by the module's json.loads.
py::object parse_report(const std::string& text);
// True when `self` reads reports with this module's own read_cloc_result_json, so a count may read
// the file itself; a host that overrides the method gets it called.
bool own_reader(py::handle self);
// True when the module's os.path is posixpath, whose dirname the fast record path reproduces.
bool posix_paths();

// Removes a report file before the run that writes it: a run that writes none must not leave the
// previous run's report to be read as its own.
void remove_report(py::handle path);

// In the order the class holds them.
void add_handler_methods(common::PyClassBuilder& cls);      // __init__, filter_languages
void add_report_methods(common::PyClassBuilder& cls);       // read_cloc_result_json
void add_lang_filter_methods(common::PyClassBuilder& cls);  // _encode, add_lang_filter
void add_run_methods(common::PyClassBuilder& cls);          // run_cloc_cmd
void add_filter_methods(common::PyClassBuilder& cls);       // filter_file_data
void add_total_methods(common::PyClassBuilder& cls);
void add_diff_methods(common::PyClassBuilder& cls);
void add_count_summary(common::PyClassBuilder& cls);

}  // namespace linetally
