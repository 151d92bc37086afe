// Shared declarations of util.forkpoint: the module handle, its logger, and the installers of the
// runner and merge-helper classes.
#pragma once

#include <pybind11/pybind11.h>

#include <initializer_list>

namespace forkpoint {
namespace py = pybind11;

// The module object, bound once by the module body. Host names (SubProcController, NodeError,
// E_NODE_TASK_SCM_FAILED), `logger`, `platform` and the factories are looked up on it at call time.
py::module_ module();
void set_module(py::module_ m);

// str() of each part, joined with nothing in between (Python's own concatenation, so any text
// round-trips).
py::str concat(std::initializer_list<py::handle> parts);
// The text with URL credentials removed; the same object when there are none.
py::object scrubbed(py::handle text);
// Logs one finished text through the module's logger at `level` ("info", "error"), scrubbed.
void log(const char* level, py::handle text);

// Python's `a != b` / `a == b` with its truth taken, no identity shortcut.
bool differ(py::handle a, py::handle b);
bool equal(py::handle a, py::handle b);

// The classes behind the factories RunCmd() and MergeUtil().
py::object make_run_cmd_class(py::module_ m);
py::object make_merge_util_class(py::module_ m);

}  // namespace forkpoint
