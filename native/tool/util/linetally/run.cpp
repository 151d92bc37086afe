// run_cloc_cmd: one cloc run through the host's general runner, with the runner's defaults.
#include <string>
#include <vector>

#include "../../../common/run.hpp"
#include "linetally.hpp"

namespace linetally {
namespace {

py::object run_cloc_cmd(py::object /*self*/, py::object cloc_cmd) {
    // No callbacks, directory, environment or stall limit; the exit status is not cloc's verdict on
    // the report, the report file is.
    std::vector<std::string> tokens;
    for (py::handle token : cloc_cmd) tokens.push_back(common::to_utf8(token));
    common::run(context(), std::move(tokens), common::RunOptions{});
    return py::none();
}

}  // namespace

void add_run_methods(common::PyClassBuilder& cls) {
    cls.method("run_cloc_cmd", &run_cloc_cmd, py::arg("cloc_cmd"), "Runs one cloc command to its end.");
}

}  // namespace linetally
