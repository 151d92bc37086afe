// Parser of `git ls-tree` output into tree entry records.
#pragma once

#include <pybind11/pybind11.h>

namespace dvcs {
namespace py = pybind11;

// One record {"path", "type", "revision"} per line that the pattern "(\d+)\s+(\w+)\s+(\w+)\t(.*)"
// finds (re.search semantics), in line order; empty and unmatched lines are skipped. `type` is
// "submodule" for mode 160000, "file" for a blob and "dir" for anything else.
py::list parse_tree_entries(py::handle lines);

}  // namespace dvcs
