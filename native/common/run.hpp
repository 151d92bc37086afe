// Running a command through the host's process runner, looked up at call time on the module.
//
// Two call shapes of the host runner are covered by the same options:
//   SCM runner:     stderr_callback(line, buffer) with stderr_buffer given;
//   general runner: stderr_callback(line), stderr_buffer left unset.
// A handle left null is a keyword that is not passed at all (so SubProcController(cmd) alone is
// RunOptions{}); an explicit None is passed as None.
#pragma once

#include <pybind11/pybind11.h>

#include <functional>
#include <string>
#include <vector>

#include "c_callback.hpp"
#include "command.hpp"
#include "exit_status.hpp"
#include "module_context.hpp"

namespace common {
namespace py = pybind11;

struct RunOptions {
    py::object cwd;
    // The child's whole environment (null: inherited). With env_add or a credentials hook, the child
    // gets a private copy of this map (or of os.environ) with the additions; os.environ itself is never
    // written.
    py::object env;
    py::dict env_add = py::dict();
    // Names taken out of that private copy after the additions (a setting the child must not inherit).
    std::vector<std::string> env_drop;
    // Called before the run with the tokens and the child's private environment, to hand the child an
    // account (e.g. a credential helper option that reads it from that environment).
    std::function<void(std::vector<std::string>& tokens, py::dict env)> credentials;
    py::object filter_keywords;
    py::object stdout_filepath, stderr_filepath;
    py::object print_enable;
    py::object interval;            // stdout_line_timeout; None: no stall limit
    py::object universal_newlines;  // passed only where the caller's frame says
    py::object shell;               // the general runner's keyword
    py::object stdout_callback;
    py::object stderr_callback;
    py::object stderr_buffer;       // SCM shape: passed as stderr_line_buffer
};

// The SCM shape as a driver over the host's VCS bridge fills it from itself: the stderr handler
// (`stderr_callback`, else the bridge's _base_error_callback) filling `datadict`, the log files where
// the run asks for them (else None), the print switch. The rest is the driver's own.
RunOptions bridge_options(py::handle self, py::dict datadict, bool log_stdout, bool log_stderr,
                          py::object stderr_callback = py::object());

// Rewrites each error line that the bridge's stderr handler collected in `datadict` (under "errlines"),
// for the check after the run (a file the run writes for a caller named as the caller gave it).
using LineRewrite = std::function<py::object(py::handle line)>;
void rewrite_error_lines(py::dict datadict, const LineRewrite& rewrite);

// One run: builds the runner with the command's tokens and the options' keywords, then wait(); returns
// how the run ended (nothing known when wait() returns no int).
ExitStatus run(const ModuleContext& ctx, const Command& cmd, const RunOptions& opts);
ExitStatus run(const ModuleContext& ctx, std::vector<std::string> tokens, const RunOptions& opts);

// One run whose standard-output lines are returned (a list of str, output order) with its end;
// opts.stdout_callback is replaced by the collector.
struct Lines {
    py::list lines;
    ExitStatus status;
};
Lines run_lines(const ModuleContext& ctx, const Command& cmd, RunOptions opts);

// One run that hands each standard-output line to `sink` while the command runs, keeping none (for
// C++ readers of big outputs). The sink's exceptions reach the runner by the policy of c_callback.hpp.
ExitStatus run_each(const ModuleContext& ctx, const Command& cmd, RunOptions opts, const LineFn& sink);

}  // namespace common
