// The working copy's origin URL and current branch, the driver's repository URL and the reuse probe.
#include "../../common/py_args.hpp"
#include "../../common/pyre.hpp"
#include "../../common/url_userinfo.hpp"
#include "driver.hpp"

namespace dvcs {
namespace {

// "//user:password@" in an origin URL loses its user information; the "//" stays.
constexpr const char* kUserInfo = R"(//\w+:.*?@+)";

// How `git branch` marks the current branch, tried in this order against a "* " line.
constexpr const char* kDetachedAt = R"(^\* \(HEAD detached at (.*?)\)$)";
constexpr const char* kDetachedFrom = R"(^\* \(.*detached from (.*?)\)$)";
constexpr const char* kBranch = R"(^\* (.*?)$)";

py::object get_scm_url(py::object self, py::object interval) {
    Run run = working_copy_run(self, interval);
    run.cmd.word("config");
    py::object path = os_path();
    py::object working = run.cwd;
    if (py::bool_(path.attr("exists")(path.attr("join")(working, ".git", "config")))) {
        run.cmd.words({"--file", ".git/config"});
    } else {
        log(common::Level::Warning, "no .git/config file in work_tree");
    }
    run.cmd.words({"--get", "remote.origin.url"});
    run.ordinary_exit = exits_with(1);  // no origin URL: git says nothing and exits 1

    py::list lines = run_lines(self, run);
    py::object url = py::none();
    for (py::handle line : lines) {
        if (!PyUnicode_Check(line.ptr()) || PyUnicode_GET_LENGTH(line.ptr()) == 0) continue;
        url = common::re_sub(kUserInfo, py::str("//"), line);
    }
    return url;
}

void set_scm_url(py::object self, py::object scm_url, py::object interval) {
    Run run = working_copy_run(self, interval);
    // The driver's own credentials never go into the working copy's configuration.
    std::string url = common::to_utf8(scm_url);
    if (py::object auth_info = self.attr("_auth_info"); common::is_set(auth_info))
        url = common::replace_all(url, common::to_utf8(auth_info), "");
    run.cmd.words({"remote", "set-url", "origin"}).arg(Url(url));
    run_git(self, run);
}

py::object current_branch(py::object self, py::object interval) {
    Run run = working_copy_run(self, interval);
    run.cmd.word("branch");
    run.env = self.attr("_update_locale_env")();
    run.log_stderr = true;

    py::list lines = run_lines(self, run);
    py::object branch = py::none();
    const py::str marker("* ");
    for (py::handle line : lines) {
        if (!PyUnicode_Check(line.ptr()) || PyUnicode_Tailmatch(line.ptr(), marker.ptr(), 0, PY_SSIZE_T_MAX, -1) != 1)
            continue;
        for (const char* pattern : {kDetachedAt, kDetachedFrom, kBranch}) {
            py::object match = common::regex(pattern).attr("match")(line);
            if (!match.is_none()) {
                branch = match.attr("group")(1);
                break;
            }
        }
    }
    return branch;
}

py::object scm_url(py::object self) {
    py::object parmes = self.attr("parmes_dict");
    py::object url = parmes["url"];
    if (py::bool_(url)) return url;
    url = self.attr("_get_scm_url")();
    parmes["url"] = url;
    return url;
}

py::object scm_dir(py::object self) { return self.attr("_working_path"); }

bool can_reuse_by(py::object self, py::object url) {
    if (url.is_none() || !py::bool_(url)) return false;
    py::object own;
    try {
        own = self.attr("scm_url");
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        own = py::str("");
    }
    py::object wanted = PyUnicode_Check(url.ptr()) ? py::object(split_branch(url)[py::int_(0)])
                                                   : py::object(url.attr("split")("#", 1)[py::int_(0)]);
    wanted = wanted.attr("strip")("/");
    // The driver keeps a URL's password out of its own URL; the same URL asked about still matches.
    const std::string text = common::to_utf8(wanted);
    if (common::starts_with(text, "http://") || common::starts_with(text, "https://"))
        wanted = common::from_utf8(common::without_password(text));
    return py::bool_(wanted.equal(own));
}

}  // namespace

void add_origin_methods(PyClassBuilder& cls) {
    cls.method("_get_scm_url", &get_scm_url, py::arg("interval") = 180)
        .method("_set_scm_url",
                [](py::object self, py::args args, py::kwargs kwargs) {
                    auto a = common::bind_arguments("DvcsDriver._set_scm_url", {"scm_url", {"interval", py::int_(180)}},
                                                    args, kwargs);
                    set_scm_url(self, a[0], a[1]);
                })
        .method("_current_branch", &current_branch, py::arg("interval") = 180)
        .property("scm_url", &scm_url)
        .property("scm_dir", &scm_dir);
    {
        // Bound by hand: pybind11's arity error would print the URL, its password too. Its docstring
        // starts with the signature pybind11 writes for bound parameters, as every other method's.
        py::options by_hand;
        by_hand.disable_function_signatures();
        cls.method("can_reuse_by",
                   [](py::object self, py::args args, py::kwargs kwargs) {
                       return can_reuse_by(self, common::bind_arguments("DvcsDriver.can_reuse_by", {"scm_url"}, args, kwargs)[0]);
                   },
                   "can_reuse_by(self: object, scm_url: object) -> bool\n\n"
                   "True when the working copy was made from scm_url (its branch suffix ignored).\n");
    }
}

}  // namespace dvcs
