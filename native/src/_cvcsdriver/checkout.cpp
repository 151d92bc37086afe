// Fetching and looking after the working copy: checkout, update (both repeated after a 502 from the
// server, every run confined to the working copy where the kernel can) and cleanup.
#include <chrono>

#include "../../common/c_callback.hpp"
#include "../../common/interval.hpp"
#include "../../common/mapping.hpp"
#include "../../common/path_within.hpp"
#include "../../common/put_back.hpp"
#include "../../common/pyre.hpp"
#include "auth_cache.hpp"
#include "driver.hpp"
#include "confinement.hpp"
#include "progress_line.hpp"
#include "user_tunnel.hpp"
#include "working_copy_path.hpp"

namespace cvcs {
namespace {

double now_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Keeps one touched-file entry per progress line under `files` of datadict, after handing every line
// to the caller's callback.
LineSink progress_handler(py::object callback, py::dict datadict) {
    static PyObject* const kState = common::interned("state");
    static PyObject* const kFilepath = common::interned("filepath");
    static PyObject* const kTimestamp = common::interned("timestamp");
    static PyObject* const kFiles = common::interned("files");
    return [callback, datadict, scratch = std::string()](py::handle line) mutable {
        if (!callback.is_none()) callback(line);
        const double timestamp = now_seconds();
        if (!PyUnicode_Check(line.ptr())) return;
        ProgressLine parsed;
        py::object state, path;
        switch (read_progress_line(common::utf8_view(line, scratch), parsed)) {
            case Progress::None:
                return;
            case Progress::Entry:
                state = common::from_utf8(parsed.state).attr("lower")();
                path = common::from_utf8(parsed.path);
                break;
            case Progress::NeedsPython: {
                if (!common::re_match(R"(\w+ {4})", line)) return;
                py::list items = line.attr("split")("    ", 1);
                state = items[0].attr("lower")();
                path = items[1];
                break;
            }
        }
        py::dict entry;
        entry[kState] = state;
        entry[kFilepath] = path;
        entry[kTimestamp] = py::float_(timestamp);
        common::setdefault_append(datadict, kFiles, entry);
    };
}

py::object base_checkout(py::object self, py::object cmd, py::object callback, py::object interval) {
    py::dict datadict;
    run_each(self, caller_run(cmd, interval), progress_handler(callback, datadict), datadict);
    py::object files = datadict.attr("get")("files");
    return files.is_none() ? py::object(py::list()) : files;
}

py::object working_path(py::handle self) {
    py::object working = self.attr("_working_path");
    if (working.is_none()) raise(self, "ScmPathNotExistError", "the driver has no working path");
    return working;
}

// The tokens after the targets: the interactive switches, the revision and the credential tail (with an
// account, the call's own configuration directory that keeps it for the configured server).
void add_update_options(py::handle self, std::vector<std::string>& tokens, py::handle revision,
                        const AuthCache& account) {
    add_non_interactive(self, tokens);
    if (!revision.is_none()) {
        tokens.emplace_back("--revision");
        tokens.push_back(revision_operand(self, py::str(revision)));
    }
    if (account.active()) {
        account.add_options(tokens);
        add_tunnel(self, tokens);
    } else {
        add_credentials(self, tokens);
    }
}

// Runs cmd with the account's cache: where svn could not place an external on the configured server
// in a realm the cache did not hold, the account is stored for that realm too and cmd runs again
// (a checkout into its own working copy places what is left, as an update does), until no run adds a
// realm. Returns the entries of every run, in order.
py::object run_placing_externals(py::object self, AuthCache& account, py::object base_checkout, py::list cmd,
                                 py::object callback, py::object interval) {
    py::list entries;
    for (;;) {
        // A run that fails still touched files: its entries are kept here, beside the ones its own
        // handler drops with the error.
        py::dict seen;
        common::CCallback recorder = common::CCallback::line(progress_handler(callback, seen), "progress");
        const common::DisarmOnExit disarm(recorder);
        try {
            py::object files = base_checkout(cmd, recorder.object(), interval);
            if (py::len(entries) == 0) return files;
            for (auto entry : files) entries.append(entry);
            return entries;
        } catch (py::error_already_set& e) {
            if (!account.fill_for_failed_externals(self, e, interval)) throw;
            py::object files = seen.attr("get")("files");
            if (!files.is_none())
                for (auto entry : files) entries.append(entry);
        }
    }
}

// Runs cmd; a ScmNetworkError is logged, followed by a clean-up and repeated, retry_times times.
// `made`: the directories the launcher makes before each run, removed again after a run that left
// them empty. The account's cache is filled before the first run that gets that far.
py::object run_with_retries(py::object self, AuthCache& account, const std::vector<std::string>& launcher,
                            const std::vector<std::string>& made, const std::vector<std::string>& tokens,
                            py::object callback, py::object interval, py::object retry_times, const char* what) {
    py::list cmd;
    for (const auto& t : launcher) cmd.append(common::from_utf8(t));
    for (const auto& t : tokens) cmd.append(common::from_utf8(t));
    py::object base_checkout = self.attr("_base_checkout");
    auto run_once = [&]() -> py::object {
        try {
            account.fill(self, interval);
            if (!account.active()) return base_checkout(cmd, callback, interval);
            return run_placing_externals(self, account, base_checkout, cmd, callback, interval);
        } catch (...) {
            remove_empty(made);
            throw;
        }
    };
    if (retry_times < py::int_(1)) return run_once();
    py::object network_error = module().attr("ScmNetworkError");
    py::object last_error;
    while (retry_times >= py::int_(0)) {
        try {
            return run_once();
        } catch (py::error_already_set& e) {
            if (!e.matches(network_error)) throw;
            last_error = e.value();
        }
        log(self, "error",
            common::to_utf8(common::py_format("%s svn repo network error: %s, [%s]retrying...",
                                              py::make_tuple(what, last_error, retry_times))));
        // A checkout that failed before making the working copy leaves nothing to clean up.
        py::object working = self.attr("_working_path");
        if (!working.is_none() && py::bool_(os_path().attr("exists")(working))) {
            try {
                py::dict cleanup_kw;
                self.attr("cleanup")(**common::bound_interval(cleanup_kw, interval));
            } catch (py::error_already_set& e) {
                // An interrupt (KeyboardInterrupt, SystemExit) is no failed clean-up: it stops the call.
                if (!e.matches(PyExc_Exception)) throw;
                // The network error stays the one the caller sees; the failed clean-up is logged and
                // recorded on it, and ends the repetition.
                common::chain_put_back_failure(context(), scrub_of(self), last_error);
                break;
            } catch (...) {
                common::chain_put_back_failure(context(), scrub_of(self), last_error);
                break;
            }
        }
        retry_times = retry_times - py::int_(1);
    }
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(last_error.ptr())), last_error.ptr());
    throw py::error_already_set();
}

py::object checkout(py::object self, py::object revision, py::object callback, py::object /*enable_submodules*/,
                    py::object /*enable_lfs*/, py::object interval, py::object retry_times) {
    py::object working = working_path(self);
    auto tokens = svn("checkout");
    tokens.push_back(configured_url_operand(self));
    tokens.push_back(path_operand(working));  // checkout reads no peg on its destination
    AuthCache account(self);
    add_update_options(self, tokens, revision, account);
    const Confinement confinement(self, checkout_bound(self, working, interval), "checkout");
    if (!confinement.words().empty()) add_unshared_tunnels(self, tokens);
    const auto made = confinement.words().empty() ? std::vector<std::string>()
                                                  : missing_directories(common::fs_encode(working));
    return run_with_retries(self, account, confinement.words(), made, tokens, callback, interval, retry_times,
                            "checkout");
}

py::object update(py::object self, py::object revision, py::object callback, py::object /*enable_submodules*/,
                  py::object /*enable_lfs*/, py::object /*enable_reset*/, py::object /*enable_checkout*/,
                  py::object interval, py::object retry_times) {
    py::object working = working_path(self);
    auto tokens = svn("update");
    tokens.push_back(at_safe(self, working));
    AuthCache account(self);
    add_update_options(self, tokens, revision, account);
    const Confinement confinement(self, write_bound(working), "update");
    if (!confinement.words().empty()) add_unshared_tunnels(self, tokens);
    return run_with_retries(self, account, confinement.words(), {}, tokens, callback, interval, retry_times,
                            "update");
}

// Confined as checkout and update are: a clean-up completes the work svn left unfinished, a file
// a repository's external asked for through a link included. The bound is the working copy (its
// enclosing one's root where it lies inside another), or that of the directory cleaned where that lies
// outside it.
void cleanup(py::object self, py::object path, py::object interval) {
    refuse_path_outside_working_copy(self, path);
    py::object working = self.attr("_working_path");
    py::object bound = working.is_none() ? os_path().attr("abspath")(".") : working;
    if (!path.is_none()) {
        py::object target = os_path().attr("abspath")(os_path().attr("join")(bound, path));
        if (working.is_none() || !common::lies_within(os_path(), target, working)) bound = target;
    }
    const Confinement confinement(self, write_bound(bound), "cleanup");
    Run run;
    run.tokens = confinement.words();
    for (auto& t : svn("cleanup")) run.tokens.push_back(std::move(t));
    if (!path.is_none()) run.tokens.push_back(at_safe(self, path));
    run.in_working_copy = true;
    run.log_files = true;
    run.interval = interval;
    run_svn(self, run);
}

}  // namespace

void add_checkout_methods(PyClassBuilder& cls) {
    cls.method("checkout", &checkout, py::arg("revision") = py::none(), py::arg("callback") = py::none(),
               py::arg("enable_submodules") = true, py::arg("enable_lfs") = true, py::arg("interval") = py::none(),
               py::arg("retry_times") = 3,
                "Checks the configured URL out into the working path; returns the touched-file entries.\n"
                "\n"
                "Each entry is a {'state', 'filepath', 'timestamp'} map of one progress line; callback gets\n"
                "every output line. A ScmNetworkError is retried up to retry_times times, after a cleanup.\n"
                "enable_submodules and enable_lfs are there for the shared interface and change nothing.\n"
                "\n"
                "svn places the externals itself, at every depth, as plain svn does. Where the kernel offers\n"
                "Landlock (ABI 2 or later: Linux 5.19 and up), svn runs through the launcher cvcs_confine\n"
                "beside this module, and it and everything it starts may create, write, truncate, rename,\n"
                "link or delete files only beneath the working copy and the call's temporary directory (and\n"
                "write /dev/null and /dev/tty); reading, executing and connecting stay free. The working\n"
                "copy is the one svn writes to: where the working path is a directory a larger working copy\n"
                "versions, that one's root. The temporary directory (0700, in the process's temporary\n"
                "directory, named .cvcs-run- and 16 lower-case hexadecimal digits) is svn's TMPDIR and goes\n"
                "with the call, whatever the way out; where the process is killed, the next checkout, update\n"
                "or cleanup removes it. ssh shares no connection there: the driver's tunnel and svn's default\n"
                "one say ControlMaster=no, and so does a tunnel of the user's own whose program is ssh\n"
                "(SVN_SSH, [tunnels] of the machine's or the user's svn config): its command goes to svn in a\n"
                "--config-option, '-o ControlMaster=no -o ControlPath=none' after the program, every other\n"
                "word kept. A tunnel whose program is not ssh is used as it stands.\n"
                "An external placed through a link out of the working copy fails with 'Permission denied',\n"
                "svn places the others and fails (E205011), and ScmCommandError is raised. The kernel is\n"
                "asked in a child process; where it offers no Landlock (or a seccomp filter refuses or\n"
                "kills its first call) svn runs unconfined and a warning is logged; where a later call of\n"
                "it fails, svn does not run and ScmCommandError is raised.\n"
                "\n"
                "A configured account (user name and password, or the URL's) reaches the configured server\n"
                "alone (scheme, host and port): an svn info of the configured URL stores it in svn's\n"
                "credential cache, for that URL's realm, in a configuration directory made for the call\n"
                "(0700, in the temporary directory, removed afterwards); it holds the svn settings plain svn\n"
                "reads, the machine's (/etc/subversion) and the user's merged as svn merges them, without\n"
                "their storage settings. svn then places the externals with that directory and no\n"
                "account on its command line. Where svn could not place an external on the same server in\n"
                "another realm, an svn info of its URL stores the account for that realm too and the command\n"
                "runs again to place what is left; the entries of every run are returned. An external on\n"
                "another server is fetched as if no account were configured. A wrong account raises what\n"
                "svn said of it, as info_by_remote() does. The cache's files are mode 0600. Where the\n"
                "temporary directory, or a directory on the way to it, is another user's or may be written by\n"
                "others without the sticky bit, no account is kept there: ScmCommandError names that\n"
                "directory. Where the process is killed during the call, the next checkout or update of any\n"
                "driver of the same user removes the directory (a running call holds a lock on its own); only\n"
                "names a call gives are removed: .cvcs-account- and 16 lower-case hexadecimal digits.")
        .method("update", &update, py::arg("revision") = py::none(), py::arg("callback") = py::none(),
                py::arg("enable_submodules") = true, py::arg("enable_lfs") = true, py::arg("enable_reset") = true,
                py::arg("enable_checkout") = true, py::arg("interval") = py::none(), py::arg("retry_times") = 3,
                "Updates the working copy (to `revision` when given); returns the touched-file entries.\n"
                "\n"
                "Entries, callback, retry_times, externals, the confinement and the account as for checkout\n"
                "(the working copy svn writes to: the enclosing one's root where the working path lies inside\n"
                "one); the enable_* switches change nothing.")
        .method("_base_checkout", &base_checkout, py::arg("cmd"), py::arg("callback") = py::none(),
                py::arg("interval") = 180)
        .method("cleanup", &cleanup, py::arg("path") = py::none(), py::arg("interval") = 180,
                "Runs svn cleanup on the working copy, or on `path` below it; confined as checkout is, to the\n"
                "working copy svn writes to (the enclosing working copy's root where it lies inside one; that\n"
                "of `path` where it lies outside) and a temporary directory of the call's own, named to svn\n"
                "as TMPDIR, since a clean-up completes svn's unfinished writes. A path outside the working\n"
                "copy, as svn reads it or as the kernel does, is refused before svn runs. Without a working\n"
                "path svn runs in the current directory, confined to the directory it cleans.");
}

}  // namespace cvcs
