// Whether a path lies inside a directory as the kernel resolves both: the check every module makes
// before it runs a tool in, or deletes below, a path that a caller or a repository named.
#pragma once

#include <pybind11/pybind11.h>

namespace common {
namespace py = pybind11;

// True when `path` is `root` or lies below it, both resolved first with `os_path` (the module's
// os.path: realpath, normcase) and compared by whole names, never as a bare text prefix.
bool lies_within(py::handle os_path, py::handle path, py::handle root);

}  // namespace common
