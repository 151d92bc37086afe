// The command frame: tokens of outside values, the credential tail and every svn run of the driver.
#include <pybind11/stl.h>

#include <memory>
#include <stdexcept>

#include "../../common/host_error.hpp"
#include "../../common/pyre.hpp"
#include "../../common/scrub.hpp"
#include "../../common/shell_quote.hpp"
#include "driver.hpp"

namespace cvcs {
namespace {

PyObject* g_module = nullptr;  // owned for the life of the process

// The password reaches svn only on its stdin, piped from this variable of the child's own
// environment: it stands in no command line, runner log or process listing.
constexpr const char* kPasswordVar = "CVCS_SVN_PASSWORD";
constexpr const char* kPasswordFromStdin = "--password-from-stdin";
const char* const kFeedPassword[] = {"printf", "'%s'", "\"$CVCS_SVN_PASSWORD\"", "|"};
constexpr const char* kMask = "******";

// The configured password, or None when it is not set.
py::object password_of(py::handle self) {
    if (self.is_none() || !py::hasattr(self, "parmes_dict")) return py::none();
    py::object password = self.attr("parmes_dict").attr("get")("password");
    return common::is_set(password) ? password : py::object(py::none());
}

// The forms the password may take in a text: raw, quoted as a shell word, percent-encoded.
std::vector<std::string> password_forms(py::handle password) {
    const std::string raw = common::to_utf8(password);
    std::vector<std::string> forms{q(raw), common::to_utf8(module().attr("quote")(password, py::arg("safe") = "")), raw};
    return forms;
}

// What the runner takes out of every line it shows or writes.
py::dict filter_keywords(py::handle self) {
    py::dict keywords;
    py::object password = password_of(self);
    if (!password.is_none())
        for (const auto& form : password_forms(password))
            keywords[common::from_utf8(common::re_escape(form))] = kMask;
    keywords[py::str(R"(://[^/@\s'"]+@)")] = "://";
    return keywords;
}

// The stdout callback of run_each: a builtin function of one argument, as cheap for the runner to call
// as list.append. Its capsule points at the sink only while the run lasts.
constexpr const char* kSinkName = "cvcs.line_sink";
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
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return nullptr;
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
        return nullptr;
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unknown C++ exception in a line handler");
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyMethodDef g_sink_def = {"line_handler", call_sink, METH_O, nullptr};

}  // namespace

py::module_ module() { return py::reinterpret_borrow<py::module_>(g_module); }

void set_module(py::module_ m) {
    Py_XINCREF(m.ptr());
    g_module = m.ptr();
}

py::object os_path() { return module().attr("os").attr("path"); }

std::string scrub(py::handle self, std::string text) {
    py::object password = password_of(self);
    if (!password.is_none())
        for (const auto& form : password_forms(password))
            if (!form.empty()) text = common::replace_all(std::move(text), form, kMask);
    return common::scrub_credentials(std::move(text));
}

void log(py::handle self, const char* level, std::string_view msg) {
    module().attr("logger").attr(level)(common::from_utf8(scrub(self, std::string(msg))));
}

void raise(py::handle self, const char* kind, std::string_view msg) {
    common::raise_host(module(), kind, scrub(self, std::string(msg)));
}

std::string q(std::string_view value) { return common::quote_word(value); }
std::string q(py::handle value) { return common::quote_word(common::to_utf8(value)); }

bool is_url(py::handle value) {
    if (!PyUnicode_Check(value.ptr())) return false;
    const std::string text = common::to_utf8(value);
    const auto sep = text.find("://");
    if (sep == std::string::npos || sep == 0) return false;
    for (size_t i = 0; i < sep; ++i) {
        const unsigned char c = text[i];
        const bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) return false;
    }
    return true;
}

std::string url_operand(py::handle self, py::handle url) {
    const std::string text = common::to_utf8(url);
    if (common::starts_with(text, "-")) raise(self, "ScmCommandError", "invalid url: " + text);
    return q(text);
}

std::string path_operand(py::handle path) {
    std::string text = common::to_utf8(path);
    if (common::starts_with(text, "-")) text.insert(0, "./");
    return q(text);
}

std::string target_operand(py::handle self, py::handle target) {
    return is_url(target) ? url_operand(self, target) : path_operand(target);
}

std::string revision_operand(py::handle self, py::handle revision) {
    const std::string text = common::to_utf8(revision);
    if (common::starts_with(text, "-")) raise(self, "ScmRevisionNotFoundError", "invalid revision: " + text);
    return q(text);
}

std::string peg(std::string quoted_target, py::handle self, py::handle revision) {
    quoted_target += '@';
    if (!revision.is_none()) quoted_target += revision_operand(self, revision);
    return quoted_target;
}

std::vector<std::string> svn(const char* subcommand) { return {"svn", subcommand}; }

void add_non_interactive(py::handle self, std::vector<std::string>& tokens) {
    tokens.emplace_back("--non-interactive");
    if (common::truthy(self.attr("trust_server_cert"))) tokens.emplace_back("--trust-server-cert");
}

void add_credentials(py::handle self, std::vector<std::string>& tokens) {
    py::object parmes = self.attr("parmes_dict");
    py::object user = parmes.attr("get")("username"), password = parmes.attr("get")("password");
    if (common::truthy(user) && common::truthy(password)) {
        tokens.insert(tokens.end(), {"--username", q(user), kPasswordFromStdin, "--no-auth-cache"});
        return;
    }
    py::object tunnel = self.attr("_ssh_auth_cmd");
    if (common::truthy(tunnel)) tokens.push_back(common::to_utf8(tunnel));
}

py::dict run_svn(py::handle self, const Run& run, py::dict datadict) {
    py::list cmd;
    py::object env = run.locale_env ? py::object(self.attr("_update_locale_env")()) : py::object();
    bool feeds_password = false;
    for (const auto& token : run.tokens) feeds_password = feeds_password || token == kPasswordFromStdin;
    if (feeds_password) {
        py::object password = password_of(self);
        py::dict child(env ? env : module().attr("os").attr("environ"));  // a private copy
        child[kPasswordVar] = password.is_none() ? py::object(py::str("")) : password;
        env = child;
        for (const char* word : kFeedPassword) cmd.append(word);
    }
    for (const auto& token : run.tokens) cmd.append(common::from_utf8(token));

    py::dict kw;
    if (run.in_working_copy) kw["cwd"] = self.attr("_working_path");
    if (env) kw["env"] = env;
    if (run.universal_newlines_off) kw["universal_newlines"] = false;
    kw["stdout_line_callback"] = run.stdout_callback;
    kw["stdout_line_timeout"] = run.interval;
    kw["stderr_line_callback"] = self.attr("_base_error_callback");
    kw["stderr_line_buffer"] = datadict;
    // Both arms as plain objects: an accessor against None would be converted to None's type and throw.
    kw["stdout_filepath"] = run.log_files ? py::object(self.attr("stdout_filepath")) : py::object(py::none());
    kw["stderr_filepath"] = run.log_files ? py::object(self.attr("stderr_filepath")) : py::object(py::none());
    kw["print_enable"] = self.attr("print_enable");
    kw["filter_keywords"] = filter_keywords(self);

    module().attr("SubProcController")(cmd, **kw).attr("wait")();
    if (run.check) self.attr("_cmd_error_check")(datadict);
    return datadict;
}

py::list run_lines(py::handle self, Run run, py::dict datadict) {
    py::list lines;
    run.stdout_callback = lines.attr("append");  // the cheapest callback a runner can call per line
    run_svn(self, run, std::move(datadict));
    return lines;
}

void run_each(py::handle self, Run run, const LineSink& sink, py::dict datadict) {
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
    run_svn(self, run, std::move(datadict));
}

std::vector<std::string> tokens_of(py::handle cmd) {
    std::vector<std::string> tokens;
    for (auto token : cmd) tokens.push_back(common::to_utf8(token));
    return tokens;
}

void append_to(py::handle datadict, const char* key, py::handle value) {
    py::list values = datadict.attr("get")(key, py::list());
    values.append(value);
    py::dict update;
    update[key] = values;
    datadict.attr("update")(update);
}

}  // namespace cvcs
