// Shared declarations of util.forkpoint: the module handle, its logger, and the installers of the
// runner and merge-helper classes.
#pragma once

#include <pybind11/pybind11.h>

#include "../../common/module_context.hpp"

namespace forkpoint {
namespace py = pybind11;

// The module's context, bound once by the module body. Host names (SubProcController, NodeError,
// E_NODE_TASK_SCM_FAILED), `logger`, `platform` and the factories are looked up on the module at
// call time.
const common::ModuleContext& context();
py::module_ module();
// NodeError of util.exceptions, checked at import.
common::HostError node_error();
// Binds the context (logger named after the module) and resolves the error kinds; module body only.
void bind(py::module_ m);

// A byte-string line with URL credentials removed; the same object when there are none.
py::object scrubbed_bytes(py::handle line);
// Logs one finished text through the module's logger, scrubbed.
void log(common::Level level, py::handle text);

// The classes behind the factories RunCmd() and MergeUtil(), and the doc texts each factory shares
// with its class.
py::object make_run_cmd_class(py::module_ m);
py::object make_merge_util_class(py::module_ m);
extern const char* const kRunCmdDoc;
extern const char* const kMergeUtilDoc;

}  // namespace forkpoint
