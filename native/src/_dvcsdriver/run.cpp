// The command frame: every git run of the driver goes through run_git().
#include <pybind11/stl.h>

#include <memory>

#include <stdexcept>

#include "../../common/host_error.hpp"
#include "../../common/scrub.hpp"
#include "driver.hpp"

namespace dvcs {
namespace {

PyObject* g_module = nullptr;  // owned for the life of the process

// Environment variables through which one run hands the configured account to git's credential
// helper: the secret lives only in the child's environment, never on its command line.
constexpr const char* kUserVar = "DVCS_CREDENTIAL_USERNAME";
constexpr const char* kPasswordVar = "DVCS_CREDENTIAL_PASSWORD";
constexpr const char* kHelper =
    "!f() { test \"$1\" = get || return 0; "
    "printf 'username=%s\\npassword=%s\\n' \"$DVCS_CREDENTIAL_USERNAME\" \"$DVCS_CREDENTIAL_PASSWORD\"; }; f";

// "scheme://host[:port]" of an http(s) URL, without user information; empty for any other URL or a
// host git would not read as one.
std::string credential_scope(const std::string& url) {
    const auto sep = url.find("://");
    if (sep == std::string::npos) return {};
    const std::string scheme = url.substr(0, sep);
    if (scheme != "http" && scheme != "https") return {};
    std::string authority = url.substr(sep + 3, url.find_first_of("/?#", sep + 3) - (sep + 3));
    if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    if (authority.empty()) return {};
    for (unsigned char c : authority)
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']' || c == '_')) return {};
    return scheme + "://" + authority;
}

// A run in the working copy, or below it, must reach that copy's own repository and never one around
// it. When the working path has no ".git" of its own, git's upward search is stopped at the working
// path (a private environment, so the host's own stays as it is); git then says "not a git repository".
py::object own_repository_only(py::handle self, const Run& run, py::object env) {
    const py::handle cwd = run.cwd;
    if (!cwd || cwd.is_none()) return env;
    for (const auto& token : run.tokens)
        if (common::starts_with(token, "--git-dir=")) return env;  // no search: git opens that one
    py::object working = self.attr("_working_path");
    if (!common::is_set(working)) return env;
    py::object path = os_path();
    py::object top = path.attr("abspath")(working);
    if (py::bool_(path.attr("lexists")(path.attr("join")(top, ".git")))) return env;
    const std::string dir = common::to_utf8(path.attr("abspath")(cwd)), top_text = common::to_utf8(top);
    const std::string below = common::to_utf8(path.attr("join")(top, ""));
    if (dir != top_text && !common::starts_with(dir, below)) return env;
    py::dict child(env ? env : module().attr("os").attr("environ"));
    py::object ceiling = path.attr("dirname")(top);
    py::object existing = child.attr("get")("GIT_CEILING_DIRECTORIES");
    if (common::is_set(existing)) ceiling = py::str("{}{}{}").format(ceiling, module().attr("os").attr("pathsep"), existing);
    child["GIT_CEILING_DIRECTORIES"] = ceiling;
    return child;
}

// The repository options of a command on the working copy `working`.
std::vector<std::string> git_options(py::handle self, py::handle working) {
    return {"git", "--git-dir=" + q(self.attr("_git_dir")), "--work-tree=" + q(working)};
}

// The stdout callback of run_each: a builtin function of one argument, as cheap for the runner to call
// as list.append. Its capsule points at the sink only while the run lasts.
constexpr const char* kSinkName = "dvcs.line_sink";
struct SinkBox {
    const LineSink* sink;
};

PyObject* call_sink(PyObject* capsule, PyObject* line) {
    auto* box = static_cast<SinkBox*>(PyCapsule_GetPointer(capsule, kSinkName));
    if (!box) return nullptr;
    if (!box->sink) {
        PyErr_SetString(PyExc_RuntimeError, "line handler called after its run ended");
        return nullptr;
    }
    try {
        (*box->sink)(line);
    } catch (py::error_already_set& e) {
        e.restore();
        return nullptr;
    } catch (const std::invalid_argument& e) {
        PyErr_SetString(PyExc_ValueError, e.what());
        return nullptr;
    } catch (const std::out_of_range& e) {
        PyErr_SetString(PyExc_IndexError, e.what());
        return nullptr;
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyMethodDef g_sink_def = {"line_handler", call_sink, METH_O, nullptr};

}  // namespace

py::module_ module() { return py::reinterpret_borrow<py::module_>(g_module); }

common::ModuleContext& context() {
    static common::ModuleContext ctx;
    return ctx;
}

void set_module(py::module_ m) {
    Py_XINCREF(m.ptr());
    g_module = m.ptr();
}

py::object os_path() { return module().attr("os").attr("path"); }

void log(const char* level, std::string_view msg) {
    module().attr("logger").attr(level)(common::from_utf8(common::scrub_credentials(std::string(msg))));
}

void raise(const char* kind, std::string_view msg) { common::raise_host(module(), kind, msg); }

void check_revision(py::handle revision) {
    if (PyUnicode_Check(revision.ptr()) && common::starts_with(common::to_utf8(revision), "-"))
        raise("ScmRevisionNotFoundError", "invalid revision: " + common::to_utf8(revision));
}

void check_url(py::handle url) {
    if (PyUnicode_Check(url.ptr()) && common::starts_with(common::to_utf8(url), "-"))
        raise("ScmCommandError", "invalid url: " + common::scrub_credentials(common::to_utf8(url)));
}

std::string require_working_path(py::handle self) {
    py::object path = self.attr("_working_path");
    if (!common::is_set(path)) raise("ScmPathNotExistError", "the driver has no working path");
    return common::to_utf8(path);
}

py::object working_dir(py::handle self) {
    const std::string working_path = require_working_path(self);
    py::object working = self.attr("_working_path");
    if (!py::bool_(os_path().attr("isdir")(working)))
        raise("ScmPathNotExistError", working_path + " does not exist");
    return working;
}

std::vector<std::string> git_on_working_copy(py::handle self) { return git_options(self, working_dir(self)); }

py::object path_or_working_path(py::handle self, py::object path) {
    return path.is_none() ? py::object(common::from_utf8(require_working_path(self))) : path;
}

Run working_copy_run(py::handle self, std::vector<std::string> args, py::object interval) {
    Run run;
    run.cwd = working_dir(self);
    run.tokens = git_options(self, run.cwd);
    for (auto& arg : args) run.tokens.push_back(std::move(arg));
    run.interval = std::move(interval);
    return run;
}

py::dict run_git(py::handle self, const Run& run, py::dict datadict) {
    std::vector<std::string> tokens = run.tokens;
    py::object env = own_repository_only(self, run, run.env);
    if (run.remote || run.credentials) {
        // A private copy: the prompt switch and the account must not reach the host's environment.
        py::dict child(env ? env : module().attr("os").attr("environ"));
        child["GIT_TERMINAL_PROMPT"] = "0";
        if (run.credentials) {
            py::object parmes = self.attr("parmes_dict");
            py::object user = parmes["username"], password = parmes["password"];
            const std::string scope = credential_scope(common::to_utf8(parmes["url"]));
            if (common::is_set(user) && common::is_set(password) && !scope.empty()) {
                child[kUserVar] = user;
                child[kPasswordVar] = password;
                const std::string entry = "credential." + scope + ".helper=" + kHelper;
                tokens.insert(tokens.begin() + 1, {"-c", q(entry)});
            }
        }
        env = child;
    }

    py::list cmd;
    for (const auto& t : tokens) cmd.append(common::from_utf8(t));
    py::dict kw;
    if (run.cwd) kw["cwd"] = run.cwd;
    if (env) kw["env"] = env;
    kw["stdout_line_callback"] = run.stdout_callback;
    kw["stdout_line_timeout"] = run.interval;
    kw["stderr_line_callback"] = run.stderr_callback ? run.stderr_callback : self.attr("_base_error_callback");
    kw["stderr_line_buffer"] = datadict;
    // Both arms as plain objects: an accessor against None would be converted to None's type and throw.
    kw["stdout_filepath"] = run.log_stdout ? py::object(self.attr("stdout_filepath")) : py::object(py::none());
    kw["stderr_filepath"] = run.log_stderr ? py::object(self.attr("stderr_filepath")) : py::object(py::none());
    kw["print_enable"] = self.attr("print_enable");
    if (run.universal_newlines_off) kw["universal_newlines"] = false;
    kw["filter_keywords"] = self.attr("_filter_keywords");

    module().attr("SubProcController")(cmd, **kw).attr("wait")();
    if (run.check) self.attr("_cmd_error_check")(datadict);
    return datadict;
}

py::list run_lines(py::handle self, Run run, py::dict datadict) {
    py::list lines;
    run.stdout_callback = lines.attr("append");  // the cheapest callback a runner can call per line
    run_git(self, run, std::move(datadict));
    return lines;
}

void run_each(py::handle self, Run run, const LineSink& sink) {
    auto owned = std::make_unique<SinkBox>(SinkBox{&sink});
    py::capsule capsule(owned.get(), kSinkName,
                        [](PyObject* c) { delete static_cast<SinkBox*>(PyCapsule_GetPointer(c, kSinkName)); });
    SinkBox* box = owned.release();  // the capsule owns it from here
    PyObject* fn = PyCFunction_NewEx(&g_sink_def, capsule.ptr(), nullptr);
    if (!fn) throw py::error_already_set();
    run.stdout_callback = py::reinterpret_steal<py::object>(fn);
    struct Detach {
        SinkBox* box;
        ~Detach() { box->sink = nullptr; }
    } detach{box};
    run_git(self, run);
}

void append_line(py::handle datadict, const char* key, py::handle line) {
    py::list lines = datadict.attr("get")(key, py::list());
    lines.append(line);
    py::dict update;
    update[key] = lines;
    datadict.attr("update")(update);
}

py::object collect_lines(py::dict datadict, const char* key) {
    py::str k(key);
    return py::cpp_function([datadict, k](py::handle line) {
        PyObject* list = PyDict_GetItemWithError(datadict.ptr(), k.ptr());
        if (!list) {
            if (PyErr_Occurred()) throw py::error_already_set();
            py::list fresh;
            datadict[k] = fresh;
            list = fresh.ptr();
        }
        if (PyList_Append(list, line.ptr()) != 0) throw py::error_already_set();
    });
}

py::object line_split(py::handle self, py::dict datadict) {
    py::object match = self.attr("_match_error_msg");
    py::object errors = collect_lines(datadict, "errlines");
    py::object output = collect_lines(datadict, "out_lines");
    return py::cpp_function([match, errors, output](py::handle line) {
        if (py::bool_(match(line))) errors(line);
        else output(line);
    });
}

}  // namespace dvcs
