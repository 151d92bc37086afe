// CvcsDriver(parmes, **kwargs) and the ssh tunnel option it works out once.
#include "../../common/no_nul.hpp"
#include "../../common/py_args.hpp"
#include "../../common/url_userinfo.hpp"
#include "driver.hpp"

namespace cvcs {
namespace {

py::object keyword_or(const py::dict& kwargs, const char* name, py::object fallback) {
    return kwargs.contains(name) ? py::reinterpret_borrow<py::object>(kwargs[name]) : fallback;
}

// svn splits the tunnel text into words itself and honours a double quote only at the start of a
// word: a value with anything beyond these characters goes in double quotes as a whole word.
bool plain_tunnel_char(unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '_' || c == '/' || c == '@' || c == ':' || c == '+' || c == '=' ||
           c == '-';
}

std::string tunnel_word(const std::string& word) {
    bool plain = !word.empty();
    for (unsigned char c : word) plain = plain && plain_tunnel_char(c);
    if (plain) return word;
    std::string out = "\"";
    for (char c : word) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + '"';
}

// The port as decimal text: an int 1-65535 or such a text, else ScmCommandError.
std::string port_text(py::handle self, py::handle port) {
    if (PyLong_Check(port.ptr()) && !PyBool_Check(port.ptr())) {
        int overflow = 0;  // an int beyond long long is refused like any other out-of-range port
        const long long value = PyLong_AsLongLongAndOverflow(port.ptr(), &overflow);
        if (!overflow && value >= 1 && value <= 65535) return std::to_string(value);
    } else if (PyUnicode_Check(port.ptr())) {
        const std::string text = common::to_utf8(port);
        bool digits = !text.empty() && text.size() <= 5;
        for (unsigned char c : text) digits = digits && std::isdigit(c);
        if (digits && std::stol(text) >= 1 && std::stol(text) <= 65535) return text;
    }
    raise(self, "ScmCommandError", "invalid ssh port: " + common::to_utf8(py::repr(port)));
}

py::object get_ssh_auth_cmd(py::object self) {
    py::object key = self.attr("_ssh_file");
    if (!common::truthy(key)) return py::none();
    key = key.attr("replace")(module().attr("os").attr("sep"), "/");
    self.attr("_ssh_file") = key;
    if (!py::bool_(os_path().attr("exists")(key)))
        raise(self, "ScmSSHKeyNotFoundError", "SSH key file does not exist: " + common::to_utf8(key));
    // Connection sharing off, whatever the user's ssh configuration says: a ControlMaster would bind
    // its socket outside the working copy, where the confinement refuses it, and a connection shared
    // with the user's own would not be the key's.
    const std::string tunnel = "ssh -p " + port_text(self, self.attr("_port")) + " -o " +
                               tunnel_word("StrictHostKeyChecking=" + common::to_utf8(self.attr("ssh_strict_host_key_checking"))) +
                               " -o ControlMaster=no -o ControlPath=none -i " + tunnel_word(common::to_utf8(key)) + " -q ";
    return common::from_utf8(q("--config-option=config:tunnels:ssh=" + tunnel));
}

// A password written into the URL is handled like the password field: it leaves the URL (which goes on
// command lines and into results) and, unless the fields already name an account, becomes the account
// the runs hand svn apart from the command line.
void take_url_account(py::object parmes_dict) {
    py::object url = parmes_dict.attr("get")("url");
    if (!PyUnicode_Check(url.ptr())) return;
    const std::string text = common::to_utf8(url);
    const common::UrlUserinfo account = common::split_userinfo(text);
    if (!account.has_password) return;
    parmes_dict["url"] = common::from_utf8(common::without_password(text));
    if (common::is_set(parmes_dict.attr("get")("password"))) return;
    py::object unquote = py::module_::import("urllib.parse").attr("unquote");
    parmes_dict["username"] = unquote(common::from_utf8(account.user));
    parmes_dict["password"] = unquote(common::from_utf8(account.password));
}

// The record is bound here rather than by pybind11, whose own arity error prints every argument,
// the password of the record among them.
void init(py::object self, py::args args, py::kwargs given) {
    py::dict kwargs;
    py::object parmes = common::bind_arguments("CvcsDriver.__init__", {"parmes"}, args, given, &kwargs)[0];
    module().attr("IVcsBridge").attr("__init__")(self, parmes);
    py::object parmes_dict = self.attr("parmes").attr("_asdict")();
    self.attr("parmes_dict") = parmes_dict;
    // What the record and these keywords hold goes into commands and file names; a NUL there would be
    // cut off (or percent-encoded into a URL), so it is refused before anything uses it.
    common::refuse_nul_in_settings(parmes_dict, kwargs, {"ssh_file", "port", "stdout_filepath", "stderr_filepath", "ssh_strict_host_key_checking"});
    take_url_account(parmes_dict);
    self.attr("print_enable") = keyword_or(kwargs, "print_enable", py::bool_(false));
    self.attr("stdout_filepath") = keyword_or(kwargs, "stdout_filepath", py::str("cvcsdriver_stdout.log"));
    self.attr("stderr_filepath") = keyword_or(kwargs, "stderr_filepath", py::str("cvcsdriver_stderr.log"));
    py::object dst = parmes_dict.attr("get")("dst");
    self.attr("_working_path") = dst.is_none() ? py::object(py::none()) : py::object(os_path().attr("abspath")(dst));
    self.attr("_ssh_file") = keyword_or(kwargs, "ssh_file", py::none());
    self.attr("_port") = keyword_or(kwargs, "port", py::int_(22));
    self.attr("trust_server_cert") = keyword_or(kwargs, "trust_server_cert", py::bool_(false));
    self.attr("ssh_strict_host_key_checking") = keyword_or(kwargs, "ssh_strict_host_key_checking", py::str("yes"));
    self.attr("_ssh_auth_cmd") = self.attr("_get_ssh_auth_cmd")();
}

}  // namespace

void add_constructor(PyClassBuilder& cls) {
    cls.method("__init__", &init).method("_get_ssh_auth_cmd", &get_ssh_auth_cmd);
}

}  // namespace cvcs
