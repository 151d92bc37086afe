// Repository info (local and remote) and the revision lookups the queries share: HEAD's commit, the
// first commit of HEAD's mainline, and a directory's path inside the repository that holds it.
#include "../../common/interval.hpp"
#include "driver.hpp"

namespace dvcs {
namespace {

// A stdout handler that keeps only the latest line, stripped, under `key`: one value is held however
// long the output. Blank lines are skipped; with `only_empty`, only the empty line is.
py::object keep_last_line(py::dict datadict, const char* key, bool only_empty) {
    py::str k(key);
    return common::CCallback::line([datadict, k, only_empty](py::handle line) {
               if (!PyUnicode_Check(line.ptr())) throw py::type_error("output line must be str");
               if (PyUnicode_GET_LENGTH(line.ptr()) == 0) return;
               py::object stripped = common::strip_text(line);
               if (!only_empty && PyUnicode_GET_LENGTH(stripped.ptr()) == 0) return;
               datadict[k] = stripped;
           })
        .object();
}

// "git --git-dir=... --work-tree=..." followed by `args`, run in the working copy; returns the
// buffer's `revision` (None when git printed nothing).
py::object revision_lookup(py::object self, std::initializer_list<std::string_view> args, py::object interval) {
    Run run = working_copy_run(self, interval);
    run.cmd.words(args);
    py::dict datadict;
    run.stdout_callback = keep_last_line(datadict, "revision", false);
    run_git(self, run, datadict);
    return datadict.attr("get")("revision");
}

py::object current_revision(py::object self, py::object interval) {
    return revision_lookup(self, {"rev-parse", "HEAD"}, interval);
}

// Git lists the mainline newest first, so the line left last is where it begins. "--": HEAD is the
// revision also beside a file named HEAD.
py::object first_revision(py::object self, py::object interval) {
    return revision_lookup(self, {"rev-list", "--first-parent", "HEAD", "--"}, interval);
}

py::object get_path_prefix_with_src_root(py::object self, py::object path, py::object interval) {
    Run run(self);
    run.cmd.words({"git", "rev-parse", "--show-prefix"});  // git finds the repository from the directory
    run.cwd = path;
    run.interval = interval;
    run.log_stderr = true;
    py::dict datadict;
    datadict["path_prefix"] = "";  // git prints an empty line at the top directory
    run.stdout_callback = keep_last_line(datadict, "path_prefix", true);
    run_git(self, run, datadict);
    return datadict["path_prefix"];
}

py::object info_by_remote(py::object self, py::object interval) {
    py::object url = self.attr("parmes_dict")["url"];
    Run run(self);
    // The configured URL: the account reaches git through the run's credential helper, never the line.
    run.cmd.words({"git", "ls-remote", "-q"}).arg(Url(url));
    run.env = self.attr("_update_env_with_git_ssh")(self.attr("_update_locale_env")());
    run.interval = interval;
    run.log_stdout = run.log_stderr = true;
    run.remote = run.credentials = true;
    py::dict datadict;
    datadict["branch"] = self.attr("_branch");
    py::list lines = run_lines(self, run, datadict);

    // "<id>\t<ref>" per line; only the branch's own head counts, not tags or longer names.
    py::object wanted = py::str("refs/heads/{}").format(datadict["branch"]);
    for (auto line : lines) {
        if (PyUnicode_Check(line.ptr()) && PyUnicode_GET_LENGTH(line.ptr()) == 0) continue;
        py::list fields = line.attr("split")("\t");
        if (py::len(fields) != 2) continue;
        if (fields[1].attr("strip")().equal(wanted)) datadict["revision"] = fields[0].attr("strip")();
    }
    py::object revision = datadict.attr("get")("revision");
    if (!common::is_set(revision)) raise(kinds().branch_not_exist, "Branch doesn't exist.", self);
    return module().attr("Info")(py::arg("url") = self.attr("parmes_dict")["url"], py::arg("commit_revision") = revision,
                                 py::arg("commit_time") = "", py::arg("commit_author") = "",
                                 py::arg("branch") = datadict["branch"]);
}

py::object info_by_local(py::object self, py::object interval) {
    require_working_path(self);
    py::object url = self.attr("_get_scm_url")(interval);
    py::object branch = self.attr("_current_branch")(interval);
    py::object revision = self.attr("_current_revision")(interval);
    py::dict kw;
    py::object commit = self.attr("_show_commit")(revision, **common::bound_interval(kw, interval));
    return module().attr("Info")(py::arg("url") = url, py::arg("commit_revision") = revision,
                                 py::arg("commit_time") = commit.attr("timestamp"),
                                 py::arg("commit_author") = commit.attr("author"), py::arg("branch") = branch);
}

py::object info(py::object self, py::object remote, py::object interval) {
    if (py::bool_(remote)) return self.attr("info_by_remote")(interval);
    return self.attr("info_by_local")(interval);
}

py::object latest_revision(py::object self) { return self.attr("_current_revision")(); }
py::object start_revision(py::object self) { return self.attr("_first_revision")(); }

}  // namespace

void add_info_methods(PyClassBuilder& cls) {
    cls.method("_current_revision", &current_revision, py::arg("interval") = 180)
        .method("_first_revision", &first_revision, py::arg("interval") = 10)
        .method("_get_path_prefix_with_src_root", &get_path_prefix_with_src_root, py::arg("path"),
                py::arg("interval") = 180)
        .method("info_by_remote", &info_by_remote, py::arg("interval") = 180)
        .method("info_by_local", &info_by_local, py::arg("interval") = 180)
        .method("info", &info, py::arg("remote") = false, py::arg("interval") = 180)
        .property("latest_revision", &latest_revision, "The commit id of HEAD.")
        .property("start_revision", &start_revision, "The first commit of HEAD's first-parent line.");
}

}  // namespace dvcs
