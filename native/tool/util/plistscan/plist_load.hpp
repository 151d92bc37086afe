// Loading a report into host objects: the native readers where they are sure, else plistlib's `load`.
#pragma once

#include <pybind11/pybind11.h>

namespace plistscan {
namespace py = pybind11;

// The root object of the property list at `path`, equal to what plistlib's load gives for the file
// (`load` is the module's own binding of it, used for every file the native readers leave to it).
py::object load_plist(py::handle path, py::handle load);
// The same for bytes already read.
py::object load_plist_bytes(py::bytes data, py::handle load);
// (taken, root): the native readers' root and true, or (False, None) where they leave the bytes to
// plistlib. For checking the readers against plistlib.
py::tuple native_load(py::bytes data);

}  // namespace plistscan
