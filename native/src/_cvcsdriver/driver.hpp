// Shared declarations of the Subversion driver module: the module handle, logging and host errors,
// the command frame every svn run goes through, and the installers that put each concern's methods on
// the class. A new concern is one source file with one `void add_<concern>(PyClassBuilder&)` declared
// below and called from module.cpp.
#pragma once

#include <pybind11/pybind11.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "../../common/c_callback.hpp"
#include "../../common/module_context.hpp"
#include "../../common/pyclass.hpp"
#include "../../common/run.hpp"
#include "../../common/text.hpp"

namespace cvcs {
namespace py = pybind11;
using common::PyClassBuilder;

// The module's context, bound once by the module body with the exception kinds the driver raises
// (checked there: a missing kind fails the import). Host names (SubProcController, the exception
// kinds, the records) and `logger` are looked up on the module at call time, so a host can rebind them.
void bind_module(py::module_ m, std::initializer_list<const char*> kinds);
const common::ModuleContext& context();
common::HostError kind(const char* name);
py::module_ module();
py::object os_path();

// Logs through the module's logger at `level` ("info", "warning", "error", "debug"), scrubbed of the
// driver's secrets (self may be None: then of URL user information only).
void log(py::handle self, const char* level, std::string_view msg);
// Raises the host exception `kind` (e.g. "ScmCommandError") built with msg, scrubbed as above.
[[noreturn]] void raise(py::handle self, const char* kind, std::string_view msg);
// The driver's secrets: its password raw, percent-encoded and as the shell word it would be, and the
// password of any user information in its URL (self None: the generic rules only).
common::Scrub scrub_of(py::handle self);
// The text with the driver's password (raw, shell-quoted, percent-encoded) and any URL user
// information taken out.
std::string scrub(py::handle self, std::string text);

// ---- tokens -------------------------------------------------------------------------------------
// Every outside value becomes one shell word here; fixed words are pushed as they stand.
std::string q(std::string_view value);
std::string q(py::handle value);  // str() of a non-text value first
// True for any "scheme://..." text (http, https, svn, svn+*, file).
bool is_url(py::handle value);
// A repository URL operand; ScmCommandError("invalid url: %s") when it begins with "-".
std::string url_operand(py::handle self, py::handle url);
// The configured repository URL (parmes_dict["url"]) as an operand, without a password written into it.
std::string configured_url_operand(py::handle self);
// A local path operand; a relative one that begins with "-" gets "./" in front.
std::string path_operand(py::handle path);
// A URL (is_url) or a local path operand.
std::string target_operand(py::handle self, py::handle target);
// The text form of a revision as one word; ScmRevisionNotFoundError("invalid revision: %s") when it
// begins with "-".
std::string revision_operand(py::handle self, py::handle revision);
// target_operand followed by "@" (an empty peg) when the target holds one, so svn reads no peg
// revision out of its name (info, update, cleanup, status, blame, list).
std::string at_safe(py::handle self, py::handle target);
// A target with a peg revision: the quoted target, "@" and the quoted revision ("@" alone for None).
std::string peg(std::string quoted_target, py::handle self, py::handle revision);

// "svn", subcommand.
std::vector<std::string> svn(const char* subcommand);
// "--non-interactive", then "--trust-server-cert" when the driver trusts the server certificate.
void add_non_interactive(py::handle self, std::vector<std::string>& tokens);
// The credential tail: user name with the password read from stdin (the configured account, else the
// one written into the configured URL) and "--no-auth-cache", then the ssh tunnel option (account or
// not: over svn+ssh the key and port open the connection, the password is for the server behind it).
// The password itself never becomes a token: the frame feeds it to svn's stdin, see run.cpp.
void add_credentials(py::handle self, std::vector<std::string>& tokens);
// The driver's ssh tunnel option (its key and port), where it has one.
void add_tunnel(py::handle self, std::vector<std::string>& tokens);
// Whether the driver has an account (a user name and a password, configured or in the URL).
bool has_account(py::handle self);
// "--username", the user name, "--password-from-stdin": the account alone, its password fed as above.
void add_account(py::handle self, std::vector<std::string>& tokens);

// ---- runs ---------------------------------------------------------------------------------------
// One svn run: the tokens and what is handed to SubProcController besides them.
struct Run {
    std::vector<std::string> tokens;      // each value already quoted
    bool locale_env = false;              // env = self._update_locale_env()
    bool in_working_copy = false;         // cwd = self._working_path
    bool log_files = false;               // the driver's stdout/stderr_filepath (else None)
    bool universal_newlines_off = false;  // pass universal_newlines=False
    py::object stdout_callback = py::none();
    py::object interval = py::int_(180);  // stdout_line_timeout
    // self._cmd_error_check(datadict) afterwards, then a failed exit status (a non-zero exit or a
    // signal, where the runner reports one) that no error line explained raises. Off: the error lines
    // decide nothing and only a failure without any error line raises. Where svn exits with status 0,
    // only its own lines (is_svn_line) are error lines; the others (a tunnel's banner, ssh's notices)
    // are logged.
    bool check = true;
    // Error lines that say only that the target exists at neither revision (E160013) are no failure:
    // what was printed is the answer (diff_lines). A run killed by a signal still raises.
    bool missing_target_answers = false;
    // Rewrites each error line before the check (a file the run writes for a caller named as theirs).
    common::LineRewrite error_line;
};

// Runs one command in the frame and returns its datadict (the one given, or a new one).
py::dict run_svn(py::handle self, const Run& run, py::dict datadict = py::dict());
// The run of a command a caller built as a Python list (_base_checkout(cmd), _base_info(cmd)): its
// tokens as given, under the locale environment, logged to the driver's files.
Run caller_run(py::handle cmd, py::object interval);
// Runs a query and returns its stdout lines (a list of str, output order); run.stdout_callback is
// replaced by the collector.
py::list run_lines(py::handle self, Run run, py::dict datadict = py::dict());
// Runs a query and hands each stdout line to `sink` while the command runs, keeping none: for C++
// readers of big outputs. std::invalid_argument / std::out_of_range from the sink reach the caller as
// ValueError / IndexError.
using LineSink = common::LineFn;
void run_each(py::handle self, Run run, const LineSink& sink, py::dict datadict = py::dict());

// What help() shows of the class and its constructor (docs.cpp); the constructor binds its own
// arguments, so its parameter list is given here.
const char* class_doc();
std::map<std::string, const char*> method_docs();
std::map<std::string, const char*> method_signatures();

// ---- installers, one per concern file ---------------------------------------------------------
void add_constructor(PyClassBuilder& cls);    // constructor.cpp
void add_frame_methods(PyClassBuilder& cls);  // frame_methods.cpp: locale env, date parser, prefix checks
void add_error_methods(PyClassBuilder& cls);  // errors.cpp
void add_checkout_methods(PyClassBuilder& cls);  // checkout.cpp
void add_info_methods(PyClassBuilder& cls);   // info.cpp
void add_log_methods(PyClassBuilder& cls);             // log.cpp (after the frame: it reads the date parser)
void add_revision_query_methods(PyClassBuilder& cls);  // revision_query.cpp
void add_diff_lines_methods(PyClassBuilder& cls);      // diff_lines.cpp
void add_diff_summary_methods(PyClassBuilder& cls);    // diff_summary.cpp
void add_blame_methods(PyClassBuilder& cls);           // blame.cpp
void add_status_methods(PyClassBuilder& cls);          // status.cpp
void add_file_list_methods(PyClassBuilder& cls);       // file_list.cpp
void add_repo_content_methods(PyClassBuilder& cls);    // repo_content.cpp

}  // namespace cvcs
