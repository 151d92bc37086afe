// DvcsDriver(parmes, **kwargs): works out once everything the operations share.
#include "../../common/no_nul.hpp"
#include "../../common/py_args.hpp"
#include "../../common/pyre.hpp"
#include "../../common/url_userinfo.hpp"
#include "driver.hpp"

namespace dvcs {
namespace {

py::object keyword_or(const py::dict& kwargs, const char* name, py::object fallback) {
    return kwargs.contains(name) ? py::reinterpret_borrow<py::object>(kwargs[name]) : fallback;
}

// A password written into the URL is handled like the password field: it leaves the URL (which goes on
// command lines, into .git/config and into results) and, unless the fields already name an account,
// becomes the account git gets from the per-run credential helper.
void take_url_account(py::dict parmes_dict) {
    const std::string url = common::to_utf8(parmes_dict["url"]);
    if (!common::starts_with(url, "http://") && !common::starts_with(url, "https://")) return;
    const common::UrlUserinfo account = common::split_userinfo(url);
    if (!account.has_password) return;  // a user name alone is no secret
    parmes_dict["url"] = common::from_utf8(common::without_password(url));
    if (common::is_set(parmes_dict["password"])) return;
    py::object unquote = py::module_::import("urllib.parse").attr("unquote");
    parmes_dict["username"] = unquote(common::from_utf8(account.user));
    parmes_dict["password"] = unquote(common::from_utf8(account.password));
}

// The record is bound here rather than by pybind11, whose own arity error prints every argument,
// the password of the record among them.
void init(py::object self, py::args args, py::kwargs given) {
    py::dict kwargs;
    py::object parmes = common::bind_arguments("DvcsDriver.__init__", {"parmes"}, args, given, &kwargs)[0];
    py::module_ m = module();
    m.attr("IVcsBridge").attr("__init__")(self, parmes);
    py::object parmes_dict = self.attr("parmes").attr("_asdict")();
    self.attr("parmes_dict") = parmes_dict;
    // What the record and these keywords hold goes into commands and file names; a NUL there would be
    // cut off (or percent-encoded into a URL), so it is refused before anything uses it.
    common::refuse_nul_in_settings(parmes_dict, kwargs, {"ssh_file", "port", "stdout_filepath", "stderr_filepath"});
    self.attr("print_enable") = keyword_or(kwargs, "print_enable", py::bool_(false));
    self.attr("stdout_filepath") = keyword_or(kwargs, "stdout_filepath", py::str("dvcsdriver_stdout.log"));
    self.attr("stderr_filepath") = keyword_or(kwargs, "stderr_filepath", py::str("dvcsdriver_stderr.log"));

    // A "#branch" suffix of the URL names the branch; a URL of None is read as the empty text.
    py::object url = parmes_dict["url"];
    if (url.is_none()) url = py::str("");
    py::str branch("master");
    py::list parts = PyUnicode_Check(url.ptr()) ? split_branch(url) : py::list(url.attr("split")("#", 1));
    if (py::len(parts) == 2) {
        url = parts[0];
        branch = parts[1];
    }
    parmes_dict["url"] = url;
    self.attr("_branch") = branch;
    take_url_account(parmes_dict);

    py::object user = parmes_dict["username"], password = parmes_dict["password"];
    py::object auth_info = py::none();
    if (common::is_set(user) && common::is_set(password)) {
        py::object quote = m.attr("quote");
        auth_info = py::str("{}:{}@").format(quote(user, py::arg("safe") = ""), quote(password, py::arg("safe") = ""));
    }
    self.attr("_auth_info") = auth_info;
    self.attr("_ssh_file") = keyword_or(kwargs, "ssh_file", py::none());

    url = self.attr("_format_scm_url_type_with_auth_info")(parmes_dict["url"]);
    parmes_dict["url"] = url;
    if (auth_info.is_none()) self.attr("_auth_url") = url;
    else if (py::bool_(url.attr("__contains__")(auth_info))) self.attr("_auth_url") = url;
    else self.attr("_auth_url") = self.attr("_add_auth_info")(url);

    self.attr("_submodule_infos") = py::dict();
    // Every keyword goes on to the port lookup, but one named like its URL parameter would collide
    // with the URL itself; the lookup reads only `port`, so that one stays behind.
    py::dict handed_on(kwargs);
    handed_on.attr("pop")("scm_url", py::none());
    self.attr("_port") = self.attr("_get_git_ssh_port")(url, **handed_on);
    self.attr("_git_ssh_var") = self.attr("_get_git_ssh_var")();

    py::object dst = parmes_dict["dst"];
    if (common::is_set(dst)) {
        py::object path = os_path();
        py::object working = path.attr("abspath")(dst);
        self.attr("_working_path") = working;
        self.attr("_git_dir") = path.attr("abspath")(path.attr("join")(working, ".git"));
    } else {
        self.attr("_working_path") = py::none();
        self.attr("_git_dir") = py::none();
    }

    // What the runner takes out of every line it shows or writes.
    // The driver's secrets (the password as typed and encoded, a URL's own credentials) come first, as
    // literal patterns: the userinfo pattern after them stops at the first "@" and would leave the tail
    // of a password holding "@" behind.
    py::dict filter_keywords;
    const common::Scrub scrub = scrub_of(self);
    for (const auto& secret : scrub.secrets()) filter_keywords[py::str(common::re_escape(secret))] = "";
    filter_keywords[py::str(R"(//\w+:.*?@+)")] = "//";
    filter_keywords[auth_info] = "";
    self.attr("_filter_keywords") = filter_keywords;
}

}  // namespace

void add_constructor(PyClassBuilder& cls) { cls.method("__init__", &init); }

}  // namespace dvcs
