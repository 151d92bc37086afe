// The reader class PlistParser and its methods.
#pragma once

#include <pybind11/pybind11.h>

namespace plistscan {
namespace py = pybind11;

// Builds the class in module m (which already holds os, load, LogPrinter and GENRES).
void add_plist_parser(py::module_ m);

}  // namespace plistscan
