// Hard (or soft, or mixed) reset of the working copy and of every submodule at every depth.
#include "../../common/interval.hpp"
#include "driver.hpp"

namespace dvcs {
namespace {

bool is_known_level(py::handle level) {
    for (const char* known : {"hard", "soft", "mixed"})
        if (py::reinterpret_borrow<py::object>(level).equal(py::str(known))) return true;
    return false;
}

// "--<level>": a known level as it stands, any other text quoted as one word.
void add_level_option(common::Command& cmd, py::handle level) {
    if (is_known_level(level)) cmd.arg("--", common::to_utf8(level));
    else cmd.arg("--", Value(level));
}

bool assertions_enabled() {
    return module().attr("sys").attr("flags").attr("optimize").cast<long>() == 0;
}

py::object reset(py::object self, py::object level, py::object revision, py::object enable_submodules,
                 py::object interval) {
    // An assertion of the interpreter: gone, like any assert, when it runs with -O.
    if (assertions_enabled() && !is_known_level(level)) {
        PyErr_SetNone(PyExc_AssertionError);
        throw py::error_already_set();
    }
    if (revision.is_none()) revision = py::str("HEAD");
    Run run = working_copy_run(self, interval);
    run.cmd.word("reset");
    add_level_option(run.cmd, level);
    run.cmd.arg(Rev(revision)).op(Shell::MergeStderr);
    py::dict datadict;
    datadict["result"] = false;
    run.stdout_callback = line_split(self, datadict);
    run.log_stdout = run.log_stderr = true;
    // Large-file filters may download while the tree is rewritten, with the configured account.
    run.remote = run.credentials = true;
    run_git(self, run, datadict);

    py::dict kw;
    if (py::bool_(enable_submodules)) self.attr("reset_all_submodules")(level, **common::bound_interval(kw, interval));
    // Failures raise, so a call that comes back has reset the working copy.
    datadict["result"] = true;
    return datadict["result"];
}

void reset_all_submodules(py::object self, py::object level, py::object interval) {
    Run run = working_copy_run(self, interval);
    // git hands this command to a shell in every submodule: the level is quoted for that shell, then
    // the whole command once more as the one value of the token.
    common::Command inner = git_command(self);
    inner.word("git reset");
    add_level_option(inner, level);
    run.cmd.words({"submodule", "foreach", "--recursive"}).arg(Value(common::join(inner.tokens(), " ")));
    run.log_stdout = run.log_stderr = true;
    run.remote = run.credentials = true;
    run_git(self, run);
}

}  // namespace

void add_reset_methods(PyClassBuilder& cls) {
    cls.method("reset", &reset, py::arg("level") = "hard", py::arg("revision") = py::none(),
               py::arg("enable_submodules") = true, py::arg("interval") = 180)
        .method("reset_all_submodules", &reset_all_submodules, py::arg("level") = "hard", py::arg("interval") = 180);
}

}  // namespace dvcs
