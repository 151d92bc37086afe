// Shared declarations of util.forkpoint: the module handle, its logger, and the installers of the
// runner and merge-helper classes.
#pragma once

#include <pybind11/pybind11.h>

#include <initializer_list>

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

// str() of each part, joined with nothing in between (Python's own concatenation, so any text
// round-trips).
py::str concat(std::initializer_list<py::handle> parts);
// A byte-string line with URL credentials removed; the same object when there are none.
py::object scrubbed_bytes(py::handle line);
// Logs one finished text through the module's logger, scrubbed.
void log(common::Level level, py::handle text);

// Python's `a != b` / `a == b` with its truth taken, no identity shortcut.
bool differ(py::handle a, py::handle b);
bool equal(py::handle a, py::handle b);

// The classes behind the factories RunCmd() and MergeUtil().
py::object make_run_cmd_class(py::module_ m);
py::object make_merge_util_class(py::module_ m);

}  // namespace forkpoint
