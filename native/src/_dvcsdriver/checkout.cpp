// Clone, checkout and update of the working copy.
//
// The clone and the pull get the configured account through the run's own environment (account.cpp),
// never through a URL on a command line or in a configuration file: the origin URL is the configured
// one from the clone on, also when a step fails.
#include "../../common/put_back.hpp"
#include "../../common/interval.hpp"
#include "../../common/url_userinfo.hpp"
#include "driver.hpp"

namespace dvcs {
namespace {

py::object is_dir(py::handle path) { return os_path().attr("isdir")(path); }

// The line-split closure, then the caller's callback (when not None) with the same line.
py::object line_split_to(py::handle self, py::dict datadict, py::object callback) {
    py::object split = line_split(self, datadict);
    if (callback.is_none()) return split;
    return common::CCallback::line([split, callback](py::handle line) {
               split(line);
               callback(line);
           })
        .object();
}

py::object out_lines(py::dict datadict) { return datadict.attr("get")("out_lines", py::list()); }

py::object clone(py::object self, py::object callback, py::object enable_lfs, py::object interval) {
    const std::string working_path = require_working_path(self);
    py::object url = self.attr("parmes_dict")["url"];
    Run run(self);
    run.cmd.words({"git", "clone", "-v", "--progress", "--branch"}).arg(Rev(self.attr("_branch"))).word("--");
    run.cmd.arg(Url(url)).arg(Value(working_path)).op(Shell::MergeStderr);
    py::object env = self.attr("_update_locale_env")();
    env = self.attr("_update_env_with_git_ssh")(env);
    if (enable_lfs.ptr() == Py_False) env = self.attr("_update_env_with_disable_lfs")(env);
    run.env = env;
    py::dict datadict;
    run.stdout_callback = line_split_to(self, datadict, callback);
    run.interval = interval;
    run.universal_newlines_off = true;
    run.remote = true;
    run.credentials = true;
    return out_lines(run_git(self, run, datadict));
}

// First lines of git's pull when it fetched but has nothing to merge into the current HEAD: the
// working copy stays where it was.
constexpr const char* kNothingToMerge[] = {
    "You are not currently on a branch.",
    "There is no tracking information for the current branch.",
    "You asked to pull from the remote ",
    "Your configuration specifies to merge with the ref ",
};

// git's text from the first such line on, or the empty text.
std::string nothing_merged_text(py::handle lines) {
    std::vector<std::string> text;
    for (py::handle line : lines) {
        std::string s = common::to_utf8(line);
        if (text.empty()) {
            bool first = false;
            for (const char* prefix : kNothingToMerge) first = first || common::starts_with(s, prefix);
            if (!first) continue;
        }
        text.push_back(std::move(s));
    }
    while (!text.empty() && common::strip(text.back()).empty()) text.pop_back();
    return common::join(text, "\n");
}

py::object pull(py::object self, py::object callback, py::object enable_lfs, py::object interval) {
    Run run = working_copy_run(self, interval);
    run.cmd.words({"pull", "-v", "origin"}).op(Shell::MergeStderr);
    // The SSH variables (and the large-file switch) go into a private copy of the environment.
    run.env = self.attr("_update_env_with_git_ssh")(environment_copy());
    if (enable_lfs.ptr() == Py_False) run.env = self.attr("_update_env_with_disable_lfs")(run.env);
    py::dict datadict;
    run.stdout_callback = line_split_to(self, datadict, callback);
    run.log_stdout = true;
    run.universal_newlines_off = true;
    run.remote = true;
    run.credentials = true;
    // Nothing to merge into HEAD: git says so and exits 1; update() decides what that means.
    run.ordinary_exit = [](int status, py::dict d) { return status == 1 && !nothing_merged_text(out_lines(d)).empty(); };
    return out_lines(run_git(self, run, datadict));
}

py::object base_checkout(py::object self, py::object revision, py::object interval) {
    Run run = working_copy_run(self, interval);
    run.cmd.words({"checkout", "-f"});
    if (py::bool_(revision)) run.cmd.arg(Rev(revision)).word("--").op(Shell::MergeStderr);
    else run.cmd.word("HEAD").op(Shell::MergeStderr);
    py::dict datadict;
    run.stdout_callback = line_split(self, datadict);
    // The large-file filter downloads what the revision needs and has not been pulled yet.
    run.remote = true;
    run.credentials = true;
    return out_lines(run_git(self, run, datadict));
}

// Large files, when asked for and the working copy uses them.
void large_files(py::handle self, py::object enable_lfs, py::object callback, py::object interval, bool by_keyword) {
    if (!py::bool_(enable_lfs) || self.attr("_check_use_lfs")().ptr() != Py_True) return;
    self.attr("_check_git_lfs_exist")(interval);
    if (by_keyword) self.attr("_lfs_pull")(py::arg("callback") = callback, py::arg("interval") = interval);
    else self.attr("_lfs_pull")(callback, interval);
}

// Puts "origin" back to the configured URL when there is a working directory to put it in. Without
// a configured URL there is nothing to put back, and the working copy keeps its own.
void restore_origin(py::handle self, const std::string& working_path, py::handle interval) {
    py::object url = self.attr("parmes_dict")["url"];
    py::dict kw;
    if (common::is_set(url) && py::bool_(is_dir(common::from_utf8(working_path))))
        self.attr("_set_scm_url")(url, **common::bound_interval(kw, interval));
}

py::object checkout(py::object self, py::object revision, py::object callback, py::object enable_submodules,
                    py::object enable_lfs, py::object interval) {
    const std::string working_path = require_working_path(self);
    // Option-like values are refused before anything runs (the clone checks them too).
    check_revision(self, revision);
    check_url(self, self.attr("parmes_dict")["url"]);
    check_revision(self, self.attr("_branch"));
    return common::with_put_back(
        context(), scrub_of(self),
        [&]() -> py::object {
            py::object lines = self.attr("_clone")(py::arg("callback") = callback, py::arg("enable_lfs") = enable_lfs,
                                                   py::arg("interval") = interval);
            large_files(self, enable_lfs, callback, interval, false);
            self.attr("_base_checkout")(revision, py::arg("interval") = interval);
            if (py::bool_(enable_submodules)) self.attr("_update_submodules")(py::arg("interval") = interval);
            return lines;
        },
        [&] { restore_origin(self, working_path, interval); });
}

// With an account configured, the origin URL loses the user information a working copy may still
// hold (an old account, another user's name) before anything fetches: git would use that in place of
// the configured account. The account itself never goes there.
void drop_origin_account(py::handle self) {
    if (!common::is_set(self.attr("_auth_info"))) return;
    py::object origin = self.attr("_get_scm_url")();
    if (!PyUnicode_Check(origin.ptr())) return;  // no origin URL: the pull says so
    const std::string url = common::to_utf8(origin);
    if (!common::starts_with(url, "http://") && !common::starts_with(url, "https://")) return;
    const common::UrlUserinfo userinfo = common::split_userinfo(url);
    // The URL as read (its "user:password@" already gone) is set again even where nothing is left to
    // take out: the working copy's configuration may hold the password that the reading hid.
    const std::string bare = userinfo.present ? url.substr(0, userinfo.begin) + url.substr(userinfo.end + 1) : url;
    self.attr("_set_scm_url")(common::from_utf8(bare));
}

py::object update(py::object self, py::object revision, py::object callback, py::object enable_submodules,
                  py::object enable_lfs, py::object enable_reset, py::object enable_checkout, py::object interval) {
    const std::string working_path = require_working_path(self);
    check_revision(self, revision);
    check_url(self, self.attr("parmes_dict")["url"]);  // origin is set back to it at the end
    return common::with_put_back(
        context(), scrub_of(self),
        [&]() -> py::object {
            drop_origin_account(self);
            if (py::bool_(enable_reset)) {
                py::dict kw;
                kw["enable_submodules"] = enable_submodules;
                self.attr("reset")(**common::bound_interval(kw, interval));
            }
            py::object lines = self.attr("_update")(callback, enable_lfs, interval);
            const bool checkout_moves_head = py::bool_(enable_checkout) && common::is_set(revision);
            if (!checkout_moves_head) {
                // A pull that merged nothing into HEAD must not pass for an update.
                if (const std::string text = nothing_merged_text(lines); !text.empty())
                    raise(kinds().command, text, self);
            }
            large_files(self, enable_lfs, callback, interval, true);
            if (py::bool_(enable_checkout)) self.attr("_base_checkout")(revision, py::arg("interval") = interval);
            if (py::bool_(enable_submodules)) self.attr("_update_submodules")(py::arg("interval") = interval);
            return lines;
        },
        [&] { restore_origin(self, working_path, interval); });
}

}  // namespace

void add_checkout_methods(PyClassBuilder& cls) {
    cls.method("checkout", &checkout, py::arg("revision") = py::none(), py::arg("callback") = py::none(),
               py::arg("enable_submodules") = true, py::arg("enable_lfs") = true, py::arg("interval") = py::none())
        .method("update", &update, py::arg("revision") = py::none(), py::arg("callback") = py::none(),
                py::arg("enable_submodules") = true, py::arg("enable_lfs") = true, py::arg("enable_reset") = true,
                py::arg("enable_checkout") = true, py::arg("interval") = py::none())
        .method("_clone", &clone, py::arg("callback") = py::none(), py::arg("enable_lfs") = true,
                py::arg("interval") = py::none())
        .method("_update", &pull, py::arg("callback") = py::none(), py::arg("enable_lfs") = true,
                py::arg("interval") = py::none())
        .method("_base_checkout", &base_checkout, py::arg("revision") = py::none(), py::arg("interval") = py::none());
}

}  // namespace dvcs
