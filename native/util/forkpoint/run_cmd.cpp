// The command runner: one command text through the host's SubProcController, the last stdout line back.
#include "../../common/command.hpp"
#include "../../common/pyclass.hpp"
#include "../../common/pyops.hpp"
#include "../../common/run.hpp"
#include "../../common/text.hpp"
#include "forkpoint.hpp"
#include "shell_words.hpp"

namespace forkpoint {
namespace {

// The words handed to the runner, which joins them with blanks for the shell. A word the caller
// quoted or escaped comes back quoted when the shell would otherwise act on what it holds, so quoting
// in the command text keeps its meaning; bare words ("|", "tail", "-1") pass as they are.
common::Command command_words(py::handle command) {
    if (!PyUnicode_Check(command.ptr()))
        throw py::type_error(std::string("command must be str, not ") + Py_TYPE(command.ptr())->tp_name);
    const SplitResult split = split_shell_words(common::to_utf8(command));
    if (split.error == SplitError::NoClosingQuotation) throw py::value_error("No closing quotation");
    if (split.error == SplitError::NoEscapedCharacter) throw py::value_error("No escaped character");
    common::Command words;
    for (const ShellWord& word : split.words) {
        if (word.quoted && needs_shell_quoting(word.text)) words.arg(common::Value(word.text));
        else words.word(word.text);
    }
    return words;
}

void init(py::object self) { self.attr("stdout") = py::none(); }

[[noreturn]] void raise_scm_failed(py::object msg) {
    py::dict kwargs;
    kwargs["code"] = module().attr("E_NODE_TASK_SCM_FAILED");
    kwargs["msg"] = std::move(msg);
    context().raise_kw(node_error(), kwargs);
}

py::object run_cmd(py::object self, py::object command, py::object cwd) {
    log(common::Level::Info, common::concat_text({py::str("run cmd: "), command}));
    const common::Command command_args = command_words(command);
    common::RunOptions options;  // the general runner: its stderr callback takes the line alone
    options.cwd = cwd;
    options.stdout_callback = self.attr("_RunCmd__stdout_cb_func");
    options.stderr_callback = self.attr("_RunCmd__stderr_cb_func");
    options.shell = py::bool_(true);
    // An error line has raised inside the run already; a run that failed without one raises here.
    const common::ExitStatus status = common::run(context(), command_args, options);
    // Named as the caller wrote it (scrubbed like every message): the shell ran the whole text.
    if (status.failed()) raise_scm_failed(common::concat_text({command, common::from_utf8(" " + status.describe())}));

    if (common::truthy(self.attr("stdout"))) self.attr("stdout") = common::strip_text(self.attr("stdout"));
    py::object stdout_value = self.attr("stdout");
    if (PyBytes_Check(stdout_value.ptr())) self.attr("stdout") = stdout_value.attr("decode")("utf-8");
    py::object result = self.attr("stdout");
    log(common::Level::Info, common::concat_text({py::str("stdout: "), result}));
    return result;
}

void stdout_cb(py::object self, py::object line) { self.attr("stdout") = line; }

void stderr_cb(py::object, py::object line) {
    if (!common::truthy(line)) return;
    raise_scm_failed(PyBytes_Check(line.ptr()) ? scrubbed_bytes(line) : line);
}

}  // namespace

// The system's own doc text first, as it is; the English after it says what a host developer needs.
const char* const kRunCmdDoc =
    "调用SubProcController执行命令\n"
    "\n"
    "Runs one shell command text through the host's process runner and hands back the last line it\n"
    "wrote to standard output (run_cmd). Each call of RunCmd() makes a new runner.";

py::object make_run_cmd_class(py::module_ m) {
    common::PyClassBuilder cls(m, "RunCmd", py::module_::import("builtins").attr("object"), kRunCmdDoc);
    cls.method("__init__", &init, "A runner whose stdout (the last output line of a run) starts as None.")
        .method("run_cmd", &run_cmd, py::arg("command"), py::arg("cwd") = py::none(),
                "Runs the shell command text command in cwd; returns its last standard-output line.\n"
                "\n"
                "The line comes back stripped and as text; None when the command wrote none. The text is\n"
                "split into words by shell rules, and '|' and the like keep their meaning. A non-empty\n"
                "standard-error line raises the host's NodeError (code E_NODE_TASK_SCM_FAILED) with that\n"
                "line as its message; a run that exits non-zero or is killed without one raises it with\n"
                "the command and the status ('git log -1 exited with status 1', 'git log -1 killed by\n"
                "signal 9').")
        .method("_RunCmd__stdout_cb_func", &stdout_cb, py::arg("line"))
        .method("_RunCmd__stderr_cb_func", &stderr_cb, py::arg("line"));
    return cls.cls();
}

}  // namespace forkpoint
