// Shared declarations of the Git driver module: the module handle, logging, value checks, the command
// frame every git run goes through, and the installers that put each concern's methods on the class.
#pragma once

#include <pybind11/pybind11.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "../../common/module_context.hpp"
#include "../../common/c_callback.hpp"
#include "../../common/command.hpp"
#include "../../common/pyclass.hpp"
#include "../../common/run.hpp"
#include "../../common/scrub.hpp"
#include "../../common/text.hpp"

namespace dvcs {
namespace py = pybind11;
using common::PyClassBuilder;

// The module object, bound once by the module body. Host names (SubProcController, the exception
// kinds, the records), `logger` and the setting INTERNAL_GIT_HOST are looked up on it at call time.
py::module_ module();
// The module's context: logger, runner, host error kinds.
common::ModuleContext& context();
void set_module(py::module_ m);

// The module's os.path, for path tests with Python's own semantics.
py::object os_path();

// The host's error kinds the driver raises, resolved (and checked) by the module body.
struct Kinds {
    common::HostError command, revision_not_found, path_not_exist, branch_not_exist, ssh_key_not_found,
        not_found_or_no_perm, auth_failed, ssh_key_invalid, network;
};
const Kinds& kinds();
void resolve_kinds();  // ImportError when a kind is missing

// The driver's secrets (configured password raw and percent-encoded, the credential text, the
// userinfo of its URLs): every exception text and log line of a driver goes through this.
common::Scrub scrub_of(py::handle self);

// Logs through the module's logger, scrubbed (of the driver's secrets when it is given).
void log(common::Level level, std::string_view msg, py::handle self = py::handle());
// Raises the host exception `kind` with msg, scrubbed (of the driver's secrets when it is given).
[[noreturn]] void raise(common::HostError kind, std::string_view msg, py::handle self = py::handle());

using common::Path;
using common::Rev;
using common::Shell;
using common::Url;
using common::Value;

// An empty command with the driver's rules: values by git's value rule, paths through the driver's
// own `_format_path`, revisions and URLs refused when they begin with "-".
common::Command git_command(py::handle self);
// The option guard alone, for a value that goes into a later command than the first one that runs.
void check_revision(py::handle self, py::handle revision);  // ScmRevisionNotFoundError("invalid revision: %s")
void check_url(py::handle self, py::handle url);            // ScmCommandError("invalid url: %s")
// The driver's working path; ScmPathNotExistError when the driver has none.
std::string require_working_path(py::handle self);
// The driver's working path as a run's cwd; ScmPathNotExistError when there is none or it is no
// directory.
py::object working_dir(py::handle self);
// `path` when it is not None, else the driver's working path (ScmPathNotExistError when it has none).
py::object path_or_working_path(py::handle self, py::object path);
// `directory`, a run's cwd other than the working path (a file's own directory, a submodule's), when
// it resolves into the working copy; else ScmPathNotExistError naming `path`, before anything runs.
py::object directory_inside(py::handle self, py::object directory, py::handle path);

// One git run: its command and the keywords handed to SubProcController, and the check after it.
struct Run {
    explicit Run(py::handle self) : cmd(git_command(self)) {}
    common::Command cmd;
    py::object cwd;                       // null handle: not passed
    py::object env;                       // null handle: not passed (inherited)
    py::object stdout_callback = py::none();
    py::object stderr_callback;           // null handle: the driver's _base_error_callback
    py::object interval = py::int_(180);  // stdout_line_timeout
    bool log_stdout = false;              // pass the driver's stdout_filepath (else None)
    bool log_stderr = false;              // pass the driver's stderr_filepath (else None)
    bool universal_newlines_off = false;  // pass universal_newlines=False
    bool remote = false;                  // may contact a remote: never wait for a prompt
    bool credentials = false;             // give git the configured user and password for this run
    bool literal_paths = false;           // names a path (a caller's, a listed submodule's): pathspecs literal
    // Call _cmd_error_check afterwards, then raise a failed exit status (a non-zero exit or a signal,
    // where the runner reports one) that no error line explained. Off: the error lines decide nothing
    // and only a failure without any error line raises.
    bool check = true;
    // Whether a non-zero exit status is an ordinary answer of this run, never a failure (`git config
    // --get` of an unset key exits 1), given the status and the run's datadict. A signal is never one.
    std::function<bool(int status, py::dict datadict)> ordinary_exit;
    // Rewrites each error line before the check (a file the run writes for a caller named as theirs).
    common::LineRewrite error_line;
};

// An ordinary_exit for runs that answer with exactly this status.
std::function<bool(int, py::dict)> exits_with(int status);

// A run on the working copy: "git", --git-dir="<_git_dir>", --work-tree="<_working_path>" in front,
// the working path (which must exist, as working_dir()) as cwd.
Run working_copy_run(py::handle self, py::object interval);
// The same command prefix for a command built elsewhere.
void add_repository_options(py::handle self, common::Command& cmd, py::handle working);

// The configured account for a run that carries it (Run::credentials): URL rewrites to the account
// for the configured server in an in-memory configuration the run's environment includes, the user's
// extra headers, cookie file and credential helpers emptied there, the driver's own helper, and the
// run's standard-output lines handed on without the account. Nothing where no account is configured.
void add_account(py::handle self, const Run& run, common::RunOptions& o);

// What every run's own environment holds beside what its command gives it: git's default output forms
// and the settings the driver's steps assume, git's English messages, no trace output, literal
// pathspecs where the run names a path and, on runs that may contact a remote, the driver's ssh command
// run as OpenSSH.
void add_child_environment(py::handle self, const Run& run, common::RunOptions& o);
// The driver's SSH variables (`_git_ssh_var`), with GIT_SSH_COMMAND naming the wrapper where the map
// names it in GIT_SSH; empty where no key is in use.
py::dict ssh_environment(py::handle self);

// A private copy of the process environment, for the environment helpers of one run.
py::dict environment_copy();

// Runs one command in the frame and returns its datadict (the one given, or a new one).
py::dict run_git(py::handle self, const Run& run, py::dict datadict = py::dict());

// Runs a query in the frame and returns its standard-output lines (a list of str, in output order).
// The error check runs as run.check says, on `datadict` (the one given, or a new one).
py::list run_lines(py::handle self, const Run& run, py::dict datadict = py::dict());

// Runs a query in the frame and hands each standard-output line to `sink` while the command runs,
// keeping none: for C++ readers of big outputs (exceptions: the policy of common/c_callback.hpp).
using LineSink = common::LineFn;
void run_each(py::handle self, const Run& run, const LineSink& sink);

// stdout closures
// Appends each line to the list under key (get-append-update).
py::object collect_lines(py::dict datadict, const char* key);
// The line-split closure: _match_error_msg decides between `errlines` and `out_lines`.
py::object line_split(py::handle self, py::dict datadict);

// A URL text split at its branch "#": [url, branch], or [url] without one. A "#" inside the user
// information belongs to the password, never to the branch.
py::list split_branch(py::object url);

// What help() shows: the class text, the docstrings of the public methods and properties by name, and
// the parameter lists of the methods that bind their own arguments.
const char* class_doc();
std::map<std::string, const char*> method_docs();
std::map<std::string, const char*> method_signatures();

// Installers, one per concern file.
void add_constructor(PyClassBuilder& cls);
void add_url_methods(PyClassBuilder& cls);
void add_frame_methods(PyClassBuilder& cls);
void add_error_methods(PyClassBuilder& cls);
void add_origin_methods(PyClassBuilder& cls);
void add_lfs_methods(PyClassBuilder& cls);
void add_reset_methods(PyClassBuilder& cls);
void add_submodule_list_methods(PyClassBuilder& cls);
void add_submodule_update_methods(PyClassBuilder& cls);
void add_checkout_methods(PyClassBuilder& cls);
void add_commit_methods(PyClassBuilder& cls);
void add_info_methods(PyClassBuilder& cls);
void add_credential_methods(PyClassBuilder& cls);
void add_revision_query_methods(PyClassBuilder& cls);
void add_log_methods(PyClassBuilder& cls);
void add_diff_lines_methods(PyClassBuilder& cls);
void add_diff_summary_methods(PyClassBuilder& cls);
void add_blame_methods(PyClassBuilder& cls);
void add_status_methods(PyClassBuilder& cls);
void add_file_content_methods(PyClassBuilder& cls);
void add_maintenance_methods(PyClassBuilder& cls);

}  // namespace dvcs
