// Repository URL forms, the credential part of an http(s) URL, and the SSH set-up.
#include "../../common/py_args.hpp"
#include "../../common/pyre.hpp"
#include "../../common/url_userinfo.hpp"
#include "driver.hpp"

#include <algorithm>

namespace dvcs {
namespace {

using common::starts_with;

bool is_http(const std::string& url) { return starts_with(url, "http://") || starts_with(url, "https://"); }

// Whether the configured key is the one git uses: a configured password wins over it (no ssh set-up is
// made beside one).
bool key_used(py::handle self) {
    return common::is_set(self.attr("_ssh_file")) && !common::is_set(self.attr("parmes_dict")["password"]);
}

// Replaces the first occurrence of `from` (Python's str.replace(from, to, 1)).
std::string replace_first(std::string s, std::string_view from, std::string_view to) {
    if (const auto pos = s.find(from); pos != std::string::npos) s.replace(pos, from.size(), to);
    return s;
}

// An http(s) URL without what only http uses: its user information (up to the authority's last "@",
// as everywhere else) and its port. Over ssh the account is "git" and the port is the driver's own, and
// either left in the host part would make the scp-like form name no server ("git@host:8080:path").
// An IPv6 literal keeps its brackets, so its colons are never taken for a port.
std::string without_http_account_and_port(const std::string& url) {
    const common::UrlUserinfo account = common::split_userinfo(url);
    const size_t host = account.present ? account.end + 1 : url.find("://") + 3;
    const size_t host_end = std::min(url.find_first_of("/?#", host), url.size());
    size_t port = host_end;
    if (url.compare(host, 1, "[") == 0) {
        const size_t bracket = url.find(']', host);
        if (bracket < host_end && bracket + 1 < host_end && url[bracket + 1] == ':') port = bracket + 1;
    } else {
        port = std::min(url.find(':', host), host_end);
    }
    // Only a port of digits (or an empty one) is a port; any other text stays where it was.
    if (port < host_end && url.find_first_not_of("0123456789", port + 1) < host_end) port = host_end;
    const size_t begin = url.find("://") + 3;
    return url.substr(0, begin) + url.substr(host, port - host) + url.substr(host_end);
}

py::object format_scm_url_type_with_auth_info(py::object self, py::object scm_url) {
    const std::string url = common::to_utf8(scm_url);
    // A configured password wins over the key, so an http(s) URL keeps its form: over ssh, without
    // the key, it would reach nobody.
    if (key_used(self) && is_http(url)) {
        log(common::Level::Info, "convert scm_url to git protocol");
        const std::string bare = without_http_account_and_port(url);
        std::string out = common::replace_all(common::replace_all(bare, "https://", "git@"), "http://", "git@");
        return common::from_utf8(replace_first(out, "/", ":"));
    }
    if (common::is_set(self.attr("_auth_info")) && starts_with(url, "git@")) {
        log(common::Level::Info, "convert scm_url to http protocol");
        // A password must not cross the network in clear: the converted URL uses https.
        return common::from_utf8(common::replace_all(replace_first(url, ":", "/"), "git@", "https://"));
    }
    return scm_url;
}

py::object add_auth_info(py::object self, py::object scm_url) {
    const std::string url = common::to_utf8(scm_url);
    if (!is_http(url)) return scm_url;
    const auto sep = url.find("://");  // split at the first "://"; a later one belongs to the rest
    py::str rest = common::from_utf8(url.substr(sep + 3));
    py::object cleaned = rest;
    if (common::re_match(R"(\w+:.*?@.*)", rest)) cleaned = common::re_sub(R"(\w+:.*?@)", py::str(""), rest);
    else if (common::re_match(R"(\w+@)", rest)) cleaned = common::re_sub(R"(\w+@)", py::str(""), rest);
    return common::from_utf8(url.substr(0, sep) + "://" + common::to_utf8(self.attr("_auth_info")) +
                             common::to_utf8(cleaned));
}

py::object get_git_ssh_port(py::object /*self*/, py::object scm_url, py::kwargs kwargs) {
    if (starts_with(common::to_utf8(scm_url), "ssh://")) {
        py::list found = common::regex(R"(ssh://.*?:(\d+)/.*)").attr("findall")(scm_url);
        if (py::len(found) > 0) return found[0];
    }
    return kwargs.contains("port") ? py::reinterpret_borrow<py::object>(kwargs["port"]) : py::int_(22);
}

// The port as it may be written into an ssh command: an integer 1-65535 or its decimal text.
std::string checked_port(py::handle port) {
    long value = -1;
    if (PyLong_Check(port.ptr()) && !PyBool_Check(port.ptr())) {
        value = PyLong_AsLong(port.ptr());
        if (value == -1 && PyErr_Occurred()) PyErr_Clear();
    } else if (PyUnicode_Check(port.ptr())) {
        const std::string text = common::to_utf8(port);
        if (!text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos)
            value = std::stol(text);
    }
    if (value < 1 || value > 65535) raise(kinds().command, "invalid ssh port: " + common::to_utf8(py::repr(port)));
    return std::to_string(value);
}

py::object get_git_ssh_var(py::object self) {
    py::dict result;
    py::object ssh_file = self.attr("_ssh_file");
    if (!key_used(self)) return result;
    py::module_ m = module();
    if (!py::bool_(os_path().attr("exists")(ssh_file)))
        raise(kinds().ssh_key_not_found, "SSH key file does not exist: " + common::to_utf8(ssh_file), self);
    const std::string port = checked_port(self.attr("_port"));
    const std::string platform = m.attr("sys").attr("platform").cast<std::string>();
    if (starts_with(platform, "linux") || starts_with(platform, "Linux")) {
        // A private directory per driver (mkdtemp makes it 0700), holding a script with this driver's port;
        // it goes when the driver goes (or at exit).
        py::object directory = m.attr("tempfile").attr("mkdtemp")();
        py::module_::import("weakref").attr("finalize")(self, py::module_::import("shutil").attr("rmtree"), directory,
                                                         py::arg("ignore_errors") = true);
        py::object script = os_path().attr("join")(directory, "cmd_ssh_script");
        py::object file = py::module_::import("builtins").attr("open")(script, "w");
        file.attr("write")("#!/bin/sh\nssh -oPort=" + port +
                           " -i \"$SSH_FILE\" -o StrictHostKeyChecking=accept-new \"$@\"\n");
        file.attr("close")();
        m.attr("os").attr("chmod")(script, 0700);
        result["GIT_SSH"] = script;
        result["SSH_FILE"] = ssh_file;
    } else {
        common::Command ssh = git_command(self);
        ssh.word("ssh").arg("-oPort=", port).word("-i").arg(Value(ssh_file)).word("-o StrictHostKeyChecking=accept-new");
        result["GIT_SSH_COMMAND"] = common::join(ssh.tokens(), " ");
    }
    return result;
}

}  // namespace

py::list split_branch(py::object url) {
    const std::string text = common::to_utf8(url);
    const size_t hash = common::fragment_start(text);
    py::list out;
    if (hash == std::string::npos) {
        out.append(url);
        return out;
    }
    // Split by Python itself: "#" is one byte and one character, so the n-th "#" of the UTF-8 bytes is
    // the n-th of the text.
    const auto before = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(hash), '#');
    py::list parts = url.attr("split")("#", before + 1);
    out.append(py::str("#").attr("join")(parts[py::slice(0, before + 1, 1)]));
    out.append(parts[py::int_(before + 1)]);
    return out;
}

void add_url_methods(PyClassBuilder& cls) {
    // Bound by hand: each takes a URL that may hold the password, which pybind11's arity error would print.
    cls.method("_format_scm_url_type_with_auth_info",
               [](py::object self, py::args args, py::kwargs kwargs) {
                   return format_scm_url_type_with_auth_info(
                       self, common::bind_arguments("DvcsDriver._format_scm_url_type_with_auth_info", {"scm_url"},
                                                    args, kwargs)[0]);
               })
        .method("_add_auth_info",
                [](py::object self, py::args args, py::kwargs kwargs) {
                    return add_auth_info(self, common::bind_arguments("DvcsDriver._add_auth_info", {"scm_url"}, args,
                                                                      kwargs)[0]);
                })
        .method("_get_git_ssh_port",
                [](py::object self, py::args args, py::kwargs given) {
                    py::dict rest;
                    auto a = common::bind_arguments("DvcsDriver._get_git_ssh_port", {"scm_url"}, args, given, &rest);
                    return get_git_ssh_port(self, a[0], py::reinterpret_borrow<py::kwargs>(rest));
                })
        .method("_get_git_ssh_var", &get_git_ssh_var);
}

}  // namespace dvcs
