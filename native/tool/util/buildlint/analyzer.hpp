// The reader class BuildLogAnalyzer and its methods.
#pragma once

#include <pybind11/pybind11.h>

namespace buildlint {
namespace py = pybind11;

// Builds the class in module m (which already holds os, CompileTaskError and LogPrinter).
void add_build_log_analyzer(py::module_ m);

}  // namespace buildlint
