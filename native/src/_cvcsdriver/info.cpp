// What a repository or working copy is: svn info read into an Info record, the identity properties,
// the reuse test and the credential probes.
#include "../../common/interval.hpp"
#include "../../common/py_args.hpp"
#include "../../common/pyre.hpp"
#include "../../common/url_userinfo.hpp"
#include "info_line.hpp"
#include "query_support.hpp"

namespace cvcs {
namespace {

// Keeps one entry per info line in datadict, the value as the host's base-type conversion gives it.
LineSink info_handler(py::handle self, py::dict datadict) {
    py::object convert = self.attr("__convert_base_type__");
    return [convert, datadict, scratch = std::string()](py::handle line) mutable {
        if (!PyUnicode_Check(line.ptr())) return;
        auto parsed = read_info_line(common::utf8_view(line, scratch));
        if (!parsed) return;
        py::object key = common::from_utf8(parsed->key);
        if (!parsed->key_ascii) key = key.attr("lower")();
        py::dict entry;
        entry[key] = convert(common::from_utf8(parsed->value));
        datadict.attr("update")(entry);
    };
}

bool missing(const py::dict& d, const char* key) { return d.attr("get")(key).is_none(); }

[[noreturn]] void raise_invalid_repo(py::handle self) {
    raise(self, "ScmRepoInvalidError",
          common::to_utf8(common::py_format("Invalid repo: %s", py::make_tuple(self.attr("_working_path")))));
}

py::object base_info(py::object self, py::object cmd, py::object interval) {
    py::dict d;
    run_each(self, caller_run(cmd, interval), info_handler(self, d), d);

    if (missing(d, "last_changed_date") || missing(d, "last_changed_author")) raise_invalid_repo(self);
    // Without them no record can be made; svn prints both for every target it knows.
    if (missing(d, "url") || missing(d, "revision")) raise_invalid_repo(self);
    // The offset and the parenthesised day go; the date is read as local time.
    py::object date = common::re_sub(R"(\s[-+]\d{4}\s\(.*\)$)", py::str(""), d["last_changed_date"]);
    py::object when = self.attr("_convert_str_to_datetime")(date);
    d["last_changed_date"] = py::float_(module().attr("time").attr("mktime")(when.attr("timetuple")()));
    if (missing(d, "relative_url")) {
        if (missing(d, "repository_root")) {
            PyErr_SetNone(module().attr("ScmVersionUnSupportError").ptr());
            throw py::error_already_set();
        }
        py::object root = d["repository_root"].attr("rstrip")("/");
        d["relative_url"] = d["url"].attr("replace")(root, "^");
    }
    return module().attr("Info")(d["url"], d["revision"], d["last_changed_date"], d["last_changed_author"],
                                 d["relative_url"]);
}

py::list as_list(const std::vector<std::string>& tokens) {
    py::list cmd;
    for (const auto& t : tokens) cmd.append(common::from_utf8(t));
    return cmd;
}

// "svn", "info", the configured URL, "--non-interactive" [, "--trust-server-cert"]
std::vector<std::string> remote_info_tokens(py::handle self) {
    auto tokens = svn("info");
    tokens.push_back(configured_url_operand(self));
    add_non_interactive(self, tokens);
    return tokens;
}

// "svn", "info", a local target, "--no-auth-cache", "--non-interactive" [, "--trust-server-cert"]
std::vector<std::string> local_info_tokens(py::handle self, py::handle target) {
    auto tokens = svn("info");
    tokens.push_back(at_safe(self, target));
    tokens.emplace_back("--no-auth-cache");
    add_non_interactive(self, tokens);
    return tokens;
}

py::object info_by_remote(py::object self, py::object interval) {
    auto tokens = remote_info_tokens(self);
    add_credentials(self, tokens);
    return self.attr("_base_info")(as_list(tokens), interval);
}

py::object info_by_local(py::object self, py::object interval) {
    py::object working = self.attr("_working_path");
    if (working.is_none()) raise_invalid_repo(self);
    return self.attr("_base_info")(as_list(local_info_tokens(self, working)), interval);
}

py::object info_by_path(py::object self, py::object path, py::object interval) {
    py::object target = path;
    if (!is_url(path) && !py::bool_(self.attr("_check_path_prefix")(path))) {
        py::object working = self.attr("_working_path");
        if (working.is_none()) raise_invalid_repo(self);
        target = os_path().attr("join")(working, path);
    }
    return self.attr("_base_info")(as_list(local_info_tokens(self, target)), interval);
}

py::object info(py::object self, py::object remote, py::object interval) {
    return common::truthy(remote) ? self.attr("info_by_remote")(interval) : self.attr("info_by_local")(interval);
}

bool check_auth(py::object self, py::object raise_exception, py::object interval) {
    try {
        return common::truthy(self.attr("info_by_remote")(interval));
    } catch (py::error_already_set& e) {
        if (!e.matches(module().attr("ScmCommandError"))) throw;
        if (raise_exception.is(py::bool_(true))) throw;
        return false;
    }
}

bool check_auth_with_cache(py::object self, py::object interval) {
    try {
        // Built inside: a refused URL is a failed probe too.
        py::list cmd = as_list(remote_info_tokens(self));
        return common::truthy(self.attr("_base_info")(cmd, interval));
    } catch (py::error_already_set& e) {
        if (!e.matches(module().attr("ScmCommandError"))) throw;
        return false;
    }
}

// The URL without ":password" (the user name stays): svn gets the password apart from the URL.
py::object shown_url(py::object url) {
    if (!PyUnicode_Check(url.ptr())) return url;
    return common::from_utf8(common::without_password(common::to_utf8(url)));
}

// The configured URL, else the working copy's (looked up once, with `info_kw`, and kept).
py::object repository_url(py::handle self, py::dict info_kw) {
    py::object parmes = self.attr("parmes_dict");
    py::object url = parmes.attr("get")("url");
    if (common::truthy(url)) return shown_url(url);
    py::object found = self.attr("info")(**info_kw).attr("url");
    parmes["url"] = found;
    return shown_url(parmes["url"]);
}

py::object scm_url(py::object self) { return repository_url(self, py::dict()); }

}  // namespace

py::object scm_url_within(py::handle self, py::handle interval) {
    if (!common::is_tighter_interval(interval, 180)) return self.attr("scm_url");
    py::dict info_kw;
    info_kw["interval"] = interval;
    return repository_url(self, info_kw);
}

namespace {

py::object scm_dir(py::object self) { return self.attr("_working_path"); }

py::object latest_revision(py::object self) {
    return py::str(self.attr("info")(py::arg("remote") = true).attr("commit_revision"));
}

bool can_reuse_by(py::object self, py::object url) {
    if (!common::truthy(url)) return false;
    py::object current = py::str("");
    try {
        current = self.attr("scm_url");
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
    }
    // The driver keeps a URL's password out of its own URL; the same URL asked about still matches.
    return shown_url(url.attr("rstrip")("/")).equal(current);
}

}  // namespace

void add_info_methods(PyClassBuilder& cls) {
    cls.method("_base_info", &base_info, py::arg("cmd"), py::arg("interval") = 180)
        .method("info", &info, py::arg("remote") = false, py::arg("interval") = 180,
                "Info of the repository URL when `remote` is true, else of the working copy.")
        .method("info_by_remote", &info_by_remote, py::arg("interval") = 180,
                "Info of the configured repository URL, with the configured credentials.")
        .method("info_by_local", &info_by_local, py::arg("interval") = 180,
                "Info of the working copy.");
    {
        // Bound by hand: pybind11's arity error would print the URL, its password too. The first
        // docstring line is the signature pybind11 writes for bound parameters.
        py::options by_hand;
        by_hand.disable_function_signatures();
        cls.method("info_by_path",
                   [](py::object self, py::args args, py::kwargs kwargs) {
                       auto a = common::bind_arguments("CvcsDriver.info_by_path", {"path", {"interval", py::int_(180)}},
                                                       args, kwargs);
                       return info_by_path(self, a[0], a[1]);
                   },
                   "info_by_path(self: object, path: object, interval: object = 180) -> object\n\n"
                   "Info of a URL, or of a path (relative ones below the working copy).\n");
    }
    cls.method("check_auth", &check_auth, py::arg("raise_exception") = false, py::arg("interval") = 180,
                "True when the repository URL answers with the configured credentials.")
        .method("check_auth_with_cache", &check_auth_with_cache, py::arg("interval") = 180,
                "True when the repository URL answers with svn's cached credentials.")
        .property("scm_url", &scm_url, "The repository URL: the configured one, else the working copy's.")
        .property("scm_dir", &scm_dir, "The working path.")
        .property("latest_revision", &latest_revision, "The newest revision of the repository URL, as text.");
    {
        py::options by_hand;  // as info_by_path
        by_hand.disable_function_signatures();
        cls.method("can_reuse_by",
                   [](py::object self, py::args args, py::kwargs kwargs) {
                       return can_reuse_by(self, common::bind_arguments("CvcsDriver.can_reuse_by", {"scm_url"}, args, kwargs)[0]);
                   },
                   "can_reuse_by(self: object, scm_url: object) -> bool\n\n"
                   "True when the working copy belongs to `scm_url` (trailing \"/\" ignored).\n");
    }
}

}  // namespace cvcs
