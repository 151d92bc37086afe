// Methods that serve the command frame: path quoting, the environment builders, and the two line
// handlers that tell git's error lines from its ordinary output.
#include "../../common/mapping.hpp"
#include "driver.hpp"

namespace dvcs {
namespace {

using common::contains;
using common::starts_with;

py::str format_path(py::object /*self*/, py::object path) {
    return common::from_utf8(common::quote(common::to_utf8(path), common::Quoting::FramePath));
}

py::object update_locale_env(py::object /*self*/) {
    py::object env = module().attr("os").attr("environ").attr("copy")();
    env["LC_ALL"] = "en_US.UTF-8";
    return env;
}

// Writes `entries` into env (the process environment itself when env is None) and returns it.
py::object write_env(py::object env, py::handle entries) {
    if (env.is_none()) env = module().attr("os").attr("environ");
    for (auto item : py::reinterpret_borrow<py::dict>(entries)) env[item.first] = item.second;
    return env;
}

// The SSH variables, and GIT_SSH_COMMAND naming the same wrapper: git ranks that (and a user's
// core.sshCommand) above GIT_SSH.
py::object update_env_with_git_ssh(py::object self, py::object env) {
    return write_env(env, ssh_environment(self));
}

py::object update_env_with_disable_lfs(py::object /*self*/, py::object env) {
    py::dict entry;
    entry["GIT_LFS_SKIP_SMUDGE"] = "1";
    return write_env(env, entry);
}

void base_error_callback(py::object /*self*/, py::object line, py::object datadict) {
    if (!PyUnicode_Check(line.ptr())) return;
    const std::string text = common::to_utf8(line);
    if (text.empty()) return;
    if (starts_with(text, "warning:") || starts_with(text, "Warning") || starts_with(text, "Downloading")) return;
    if (contains(text, "warning: setlocale: LC_ALL: cannot change locale")) {
        log(common::Level::Warning, "setlocale warning: " + text);
        return;
    }
    if (contains(text, "The file will have its original line endings in your working directory")) return;
    common::append_under(datadict, "errlines", line);
}

bool match_error_msg(py::object /*self*/, py::object line) {
    if (!PyUnicode_Check(line.ptr())) return false;
    const std::string text = common::to_utf8(line);
    if (text.empty() || starts_with(text, "warning:")) return false;
    if (text == "fatal: remote error: Git repository not found") return true;
    if (contains(text, "fatal: Authentication failed for")) return true;
    // The submodule clone failures ("fatal: clone of ... failed", "Failed to clone ...", "Failed to
    // recurse into submodule path ...") all begin with a prefix below, so one prefix test serves them.
    for (const char* prefix : {"fatal:", "Fatal:", "Failed", "failed", "Aborting", "aborting", "error:"})
        if (starts_with(text, prefix)) return true;
    return false;
}

}  // namespace

void add_frame_methods(PyClassBuilder& cls) {
    cls.method("_format_path", &format_path, py::arg("path"))
        .method("_update_locale_env", &update_locale_env)
        .method("_update_env_with_git_ssh", &update_env_with_git_ssh, py::arg("env") = py::none())
        .method("_update_env_with_disable_lfs", &update_env_with_disable_lfs, py::arg("env") = py::none())
        .method("_base_error_callback", &base_error_callback, py::arg("line"), py::arg("datadict"))
        .method("_match_error_msg", &match_error_msg, py::arg("line"));
}

}  // namespace dvcs
