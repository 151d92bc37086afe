// The command frame: every git run of the driver goes through run_git() and the shared runner.
#include <memory>

#include "../../common/mapping.hpp"
#include "driver.hpp"

namespace dvcs {
namespace {

// Read through module(), so set_module must run before any call that needs the module; the module
// body calls it before resolving kinds and building the class.
PyObject* g_module = nullptr;  // owned for the life of the process
// Holds default values until resolve_kinds() fills it, which needs context() already bound to the
// module.
Kinds g_kinds;

// A run in the working copy, or below it, must reach that copy's own repository and never one around
// it. When the working path has no ".git" of its own, git's upward search is stopped at the working
// path (in the run's private environment); git then says "not a git repository".
void own_repository_only(py::handle self, const Run& run, common::RunOptions& o) {
    // A run without a working directory searches nothing, so there is nothing to stop.
    const py::handle cwd = run.cwd;
    if (!cwd || cwd.is_none()) return;
    for (const auto& token : run.cmd.tokens())
        if (common::starts_with(token, "--git-dir=")) return;  // no search: git opens that one
    py::object working = self.attr("_working_path");
    if (!common::is_set(working)) return;
    py::object path = os_path();
    py::object top = path.attr("abspath")(working);
    // lexists counts a ".git" file or a dangling link too, so a copy with any ".git" entry keeps
    // git's normal search.
    if (py::bool_(path.attr("lexists")(path.attr("join")(top, ".git")))) return;
    // Only a cwd equal to the working path or under it is limited: with top "/w/repo", below is
    // "/w/repo/", so "/w/repo/sub" passes while "/w/repository" does not.
    const std::string dir = common::to_utf8(path.attr("abspath")(cwd)), top_text = common::to_utf8(top);
    const std::string below = common::to_utf8(path.attr("join")(top, ""));
    if (dir != top_text && !common::starts_with(dir, below)) return;
    // The ceiling is the working path's parent, so the search covers the working path and its
    // subdirectories only; e.g. "/w", or "/w:/x" when the run's environment already had "/x".
    py::object ceiling = path.attr("dirname")(top);
    py::object env = run.env ? run.env : module().attr("os").attr("environ");
    py::object existing = env.attr("get")("GIT_CEILING_DIRECTORIES");
    if (common::is_set(existing)) ceiling = py::str("{}{}{}").format(ceiling, module().attr("os").attr("pathsep"), existing);
    o.env_add["GIT_CEILING_DIRECTORIES"] = ceiling;
}

// The runner's keywords of one run in the frame.
common::RunOptions options(py::handle self, const Run& run, py::dict datadict) {
    common::RunOptions o = common::bridge_options(self, datadict, run.log_stdout, run.log_stderr, run.stderr_callback);
    o.cwd = run.cwd;
    o.env = run.env;
    o.stdout_callback = run.stdout_callback;
    o.interval = run.interval;
    // Only an explicit request turns universal newlines off; otherwise the runner's own default
    // stays.
    if (run.universal_newlines_off) o.universal_newlines = py::bool_(false);
    o.filter_keywords = self.attr("_filter_keywords");
    // Runs that talk to a remote or carry credentials must fail rather than wait for terminal
    // input.
    if (run.remote || run.credentials) o.env_add["GIT_TERMINAL_PROMPT"] = "0";
    add_account(self, run, o);
    own_repository_only(self, run, o);
    add_child_environment(self, run, o);
    return o;
}

// After the run: its error lines first (they name the failure best), then its exit status. A run whose
// error lines decide nothing (check off) failed through them when it has any; only a silent failure is
// raised there.
void check(py::handle self, const Run& run, py::dict datadict, const common::ExitStatus& status) {
    // Error lines are rewritten and checked before the exit status, so a classified error wins
    // over the generic command error.
    common::rewrite_error_lines(datadict, run.error_line);
    if (run.check) self.attr("_cmd_error_check")(datadict);
    if (!status.failed()) return;
    // A signalled run is never an ordinary exit; e.g. merge-base exiting 1 with exits_with(1)
    // returns here without raising.
    if (!status.signalled() && run.ordinary_exit && run.ordinary_exit(status.code(), datadict)) return;
    if (!run.check && common::truthy(datadict.attr("get")("errlines"))) return;
    raise(kinds().command, common::failure_message(run.cmd.tokens(), status), self);
}

}  // namespace

// The predicate ignores the datadict and compares the exit code alone.
std::function<bool(int, py::dict)> exits_with(int status) {
    return [status](int code, py::dict) { return code == status; };
}

py::module_ module() { return py::reinterpret_borrow<py::module_>(g_module); }

common::ModuleContext& context() {
    static common::ModuleContext ctx;
    return ctx;
}

// The extra reference keeps the pointer valid after the pybind11 handle m goes away.
void set_module(py::module_ m) {
    Py_XINCREF(m.ptr());
    g_module = m.ptr();
}

const Kinds& kinds() { return g_kinds; }

void resolve_kinds() {
    const common::ModuleContext& c = context();
    g_kinds.command = c.error_kind("ScmCommandError");
    g_kinds.revision_not_found = c.error_kind("ScmRevisionNotFoundError");
    g_kinds.path_not_exist = c.error_kind("ScmPathNotExistError");
    g_kinds.branch_not_exist = c.error_kind("ScmBranchNotExistError");
    g_kinds.ssh_key_not_found = c.error_kind("ScmSSHKeyNotFoundError");
    g_kinds.not_found_or_no_perm = c.error_kind("ScmNotFoundOrNoPermError");
    g_kinds.auth_failed = c.error_kind("ScmAuthFailedError");
    g_kinds.ssh_key_invalid = c.error_kind("ScmSSHKeyInvalidError");
    g_kinds.network = c.error_kind("ScmNetworkError");
}

// Without a driver or its parmes_dict, the scrub hides nothing; otherwise it hides the account's
// username and password, the parmes URL, the auth URL and any auth info.
common::Scrub scrub_of(py::handle self) {
    if (!self) return common::Scrub();
    py::object parmes = py::getattr(self, "parmes_dict", py::none());
    if (parmes.is_none()) return common::Scrub();
    py::object url = parmes.attr("get")("url");
    common::Scrub scrub = common::Scrub::of_account(parmes.attr("get")("username"), parmes.attr("get")("password"),
                                                    {url, py::getattr(self, "_auth_url", py::none())});
    py::object auth_info = py::getattr(self, "_auth_info", py::none());
    if (common::is_set(auth_info)) scrub.add_secret(common::to_utf8(auth_info));
    return scrub;
}

py::object os_path() { return module().attr("os").attr("path"); }

void log(common::Level level, std::string_view msg, py::handle self) { context().log(level, msg, scrub_of(self)); }

void raise(common::HostError kind, std::string_view msg, py::handle self) {
    context().raise(kind, msg, scrub_of(self));
}

common::Command git_command(py::handle self) {
    common::CommandRules rules;
    rules.value = common::Quoting::Frame;
    rules.path_formatter = self.attr("_format_path");
    rules.context = &context();
    rules.revision_error = kinds().revision_not_found;
    rules.url_error = kinds().command;
    // The lambda holds its own reference to self, so the command's scrub can still be built while
    // the command lives.
    rules.make_scrub = [owner = py::reinterpret_borrow<py::object>(self)] { return scrub_of(owner); };
    return common::Command(std::move(rules));
}

void check_revision(py::handle self, py::handle revision) {
    // Only str values are checked; any other type passes unchecked.
    if (PyUnicode_Check(revision.ptr())) git_command(self).check(Rev(revision));
}

void check_url(py::handle self, py::handle url) {
    if (PyUnicode_Check(url.ptr())) git_command(self).check(Url(url));
}

std::string require_working_path(py::handle self) {
    py::object path = self.attr("_working_path");
    // No self is passed here, so the message goes out without the driver's scrub.
    if (!common::is_set(path)) raise(kinds().path_not_exist, "the driver has no working path");
    return common::to_utf8(path);
}

py::object working_dir(py::handle self) {
    const std::string working_path = require_working_path(self);
    py::object working = self.attr("_working_path");
    // The message names the path, so it is scrubbed with the driver's secrets.
    if (!py::bool_(os_path().attr("isdir")(working)))
        raise(kinds().path_not_exist, working_path + " does not exist", self);
    return working;
}

py::object path_or_working_path(py::handle self, py::object path) {
    // None becomes the working path as a str; any other value is returned as given.
    return path.is_none() ? py::object(common::from_utf8(require_working_path(self))) : path;
}

void add_repository_options(py::handle self, common::Command& cmd, py::handle working) {
    // The two options carry their values by the value rule, as the frame writes them.
    cmd.word("git").arg("--git-dir=", Value(self.attr("_git_dir"))).arg("--work-tree=", Value(working));
}

Run working_copy_run(py::handle self, py::object interval) {
    Run run(self);
    // cwd is set first because add_repository_options uses it as the --work-tree value.
    run.cwd = working_dir(self);
    add_repository_options(self, run.cmd, run.cwd);
    run.interval = std::move(interval);
    return run;
}

py::dict environment_copy() { return py::dict(module().attr("os").attr("environ")); }

py::dict run_git(py::handle self, const Run& run, py::dict datadict) {
    // The exit status is checked only after the run, so callbacks have filled datadict before
    // check reads errlines.
    const common::ExitStatus status = common::run(context(), run.cmd, options(self, run, datadict));
    check(self, run, datadict, status);
    return datadict;
}

py::list run_lines(py::handle self, const Run& run, py::dict datadict) {
    common::Lines out = common::run_lines(context(), run.cmd, options(self, run, datadict));
    check(self, run, datadict, out.status);
    return out.lines;
}

void run_each(py::handle self, const Run& run, const LineSink& sink) {
    py::dict datadict;
    // Each call uses a fresh datadict, so its error lines never leak into another run's check.
    const common::ExitStatus status = common::run_each(context(), run.cmd, options(self, run, datadict), sink);
    check(self, run, datadict, status);
}

py::object collect_lines(py::dict datadict, const char* key) {
    py::str k(key);
    // Each line is appended to the list under key, created on first use.
    return common::CCallback::line([datadict, k](py::handle line) { common::setdefault_append(datadict, k, line); })
        .object();
}

py::object line_split(py::handle self, py::dict datadict) {
    py::object match = self.attr("_match_error_msg");
    py::object errors = collect_lines(datadict, "errlines");
    py::object output = collect_lines(datadict, "out_lines");
    // A line that _match_error_msg accepts goes to errlines, which check() later reads; every
    // other line goes to out_lines.
    return common::CCallback::line([match, errors, output](py::handle line) {
               if (common::truthy(match(line))) errors(line);
               else output(line);
           })
        .object();
}

}  // namespace dvcs
