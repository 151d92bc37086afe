// Module body of tool.util.buildlint: os, the host's CompileTaskError and LogPrinter, BuildLogAnalyzer.
#include "../../../common/host_import.hpp"
#include "analyzer.hpp"

namespace py = pybind11;

PYBIND11_MODULE(buildlint, m) {
    m.doc() = "Compiler warnings of a build log as issues: BuildLogAnalyzer.";
    common::import_modules(m, {"os"});
    common::import_from(m, "util.exceptions", {"CompileTaskError"});
    common::import_from(m, "util.logutil", {"LogPrinter"});
    buildlint::add_build_log_analyzer(m);
}
