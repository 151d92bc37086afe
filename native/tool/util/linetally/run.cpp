// run_cloc_cmd: one cloc run through the host's general runner, with the runner's defaults.
#include "linetally.hpp"

namespace linetally {
namespace {

py::object run_cloc_cmd(py::object /*self*/, py::object cloc_cmd) {
    // No callbacks, directory, environment or stall limit; the exit status is not cloc's verdict on
    // the report, the report file is.
    module().attr("SubProcController")(cloc_cmd).attr("wait")();
    return py::none();
}

}  // namespace

void add_run_methods(common::PyClassBuilder& cls) {
    cls.method("run_cloc_cmd", &run_cloc_cmd, py::arg("cloc_cmd"), "Runs one cloc command to its end.");
}

}  // namespace linetally
