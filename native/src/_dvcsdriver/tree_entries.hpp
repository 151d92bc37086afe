// Parser of `git ls-tree` output into tree entry records.
#pragma once

#include <pybind11/pybind11.h>

namespace dvcs {
namespace py = pybind11;

// One record {"path", "type", "revision"} per line that the pattern "(\d+)\s+(\w+)\s+(\w+)\t(.*)"
// finds (re.search semantics), in line order; empty and unmatched lines are skipped. `type` is
// "submodule" for mode 160000, "file" for a blob and "dir" for anything else.
// The records are built as the lines arrive, by a plain C callable for stdout_line_callback that
// appends each record to `out`.
py::object tree_entry_sink(py::list out);

}  // namespace dvcs
