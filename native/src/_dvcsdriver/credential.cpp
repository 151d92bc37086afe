// The user's global credential helper entry, and the probes that ask the server whether it lets git in.
#include "driver.hpp"

namespace dvcs {
namespace {

bool digits_only(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// git runs the entry through a shell, so `helper` quotes its own values; the whole entry is one value.
void set_global_helper(py::object self, const common::Command& helper, py::object interval, bool log_stderr) {
    Run run(self);
    run.cmd.words({"git", "config", "--global", "credential.helper"}).arg(Value(common::join(helper.tokens(), " ")));
    run.interval = interval;
    run.log_stderr = log_stderr;
    run_git(self, run);
}

void unset_credential_helper(py::object self, py::object interval) {
    Run run(self);
    run.cmd.words({"git", "config", "--global", "--unset", "credential.helper"});
    run.ordinary_exit = exits_with(5);  // the entry was not set: nothing to remove
    run.interval = interval;
    run.log_stderr = true;
    run_git(self, run);
}

// The cache lifetime in seconds as git reads it: an integer by Python's own test (operator.index, so
// an int subclass such as bool counts, as its number); anything else would reach the global
// configuration as its str() ("None", "1.5").
std::string lifetime_text(py::handle timeout) {
    if (!PyIndex_Check(timeout.ptr()))
        context().raise_builtin(PyExc_TypeError, "timeout must be an integer, not " +
                                                     common::to_utf8(py::type::of(timeout).attr("__name__")));
    PyObject* number = PyNumber_Index(timeout.ptr());
    if (!number) throw py::error_already_set();
    return common::to_utf8(py::str(py::reinterpret_steal<py::object>(number)));
}

void set_credential_cache(py::object self, py::object timeout, py::object interval) {
    const std::string text = lifetime_text(timeout);
    common::Command helper = git_command(self);
    helper.word("cache");
    if (digits_only(text)) helper.arg("--timeout=", text);
    else helper.arg("--timeout=", Value(text));
    set_global_helper(self, helper, interval, true);
}

void set_credential_store(py::object self, py::object store_file, py::object interval) {
    if (!py::bool_(store_file)) raise(kinds().command, "no specify credential file", self);
    py::object sep = module().attr("os").attr("sep");
    py::object path = store_file.attr("replace")(sep, "/");
    common::Command helper = git_command(self);
    helper.word("store").arg("--file=", Value(path));
    set_global_helper(self, helper, interval, false);
}

// Runs `step`; a classified failure (any ScmCommandError kind) is logged as "<label>: <text>" and
// re-raised when `reraise`, else answered with false. Other exceptions pass.
template <typename F>
bool passes(py::handle self, const char* label, bool reraise, F&& step) {
    try {
        step();
        return true;
    } catch (py::error_already_set& e) {
        if (!e.matches(module().attr(kinds().command.name()))) throw;
        log(common::Level::Error, std::string(label) + ": " + common::to_utf8(py::str(e.value())), self);
        if (reraise) throw;
        return false;
    }
}

// Runs one probe: its failure (error lines, or a failed exit status) is the answer; an exception of
// the runner itself (a stall, a start failure) is no ScmCommandError and passes.
bool probe(py::object self, Run run, const char* label, bool reraise) {
    run.remote = true;
    run.log_stderr = true;
    return passes(self, label, reraise, [&] { run_git(self, run); });
}

bool check_auth(py::object self, py::object raise_exception, py::object interval) {
    const bool reraise = raise_exception.is(py::bool_(true));
    py::object url = self.attr("parmes_dict")["url"];
    Run run(self);
    if (!passes(self, "ScmAuthError", reraise, [&] { run.cmd.words({"git", "ls-remote", "-q"}).arg(Url(url)); }))
        return false;
    run.env = self.attr("_update_env_with_git_ssh")(environment_copy());
    run.interval = interval;
    run.credentials = true;  // the configured account reaches git through the per-run helper
    return probe(self, run, "ScmAuthError", reraise);
}

bool check_auth_with_cache(py::object self, py::object interval) {
    Run run(self);
    run.cmd.words({"git", "ls-remote", "-q"});
    py::object dst = self.attr("parmes_dict")["dst"];
    if (py::bool_(dst) && py::bool_(os_path().attr("exists")(self.attr("_git_dir")))) {
        run.cwd = self.attr("_working_path");  // the working copy's own remote
    } else {
        py::object url = self.attr("parmes_dict")["url"];
        if (!passes(self, "ScmLocalAuthError", false, [&] { run.cmd.arg(Url(url)); })) return false;
    }
    run.interval = interval;
    return probe(self, run, "ScmLocalAuthError", false);
}

}  // namespace

void add_credential_methods(PyClassBuilder& cls) {
    cls.method("unset_credential_helper", &unset_credential_helper, py::arg("interval") = 180)
        .method("set_credential_cache", &set_credential_cache, py::arg("timeout") = 1800, py::arg("interval") = 180)
        .method("set_credential_store", &set_credential_store, py::arg("store_file"), py::arg("interval") = 180)
        .method("check_auth", &check_auth, py::arg("raise_exception") = false, py::arg("interval") = 180)
        .method("check_auth_with_cache", &check_auth_with_cache, py::arg("interval") = 180);
}

}  // namespace dvcs
