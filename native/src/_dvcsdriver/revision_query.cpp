// Revision lookups: commit time, merge base, first commit of a range, first parent, revision lists,
// the merged-revision check and the detached-HEAD check.
#include "../../common/pyre.hpp"
#include "driver.hpp"

namespace dvcs {
namespace {

// A query run in the working copy: its stderr goes to the driver's log file, stdout to no file.
Run query(py::handle self, py::object interval) {
    Run run(self);
    run.cwd = working_dir(self);
    run.interval = std::move(interval);
    run.log_stderr = true;
    return run;
}

// The same on the working copy, with the repository options in front.
Run repo_query(py::handle self, py::object interval) {
    Run run = working_copy_run(self, std::move(interval));
    run.log_stderr = true;
    return run;
}

// The last line that is not empty, or None.
py::object last_non_empty(const py::list& lines) {
    for (Py_ssize_t i = PyList_GET_SIZE(lines.ptr()) - 1; i >= 0; --i) {
        PyObject* line = PyList_GET_ITEM(lines.ptr(), i);
        if (common::truthy(line)) return py::reinterpret_borrow<py::object>(line);
    }
    return py::none();
}

py::object get_revision_time(py::object self, py::object revision) {
    return self.attr("_show_commit")(revision).attr("timestamp");
}

py::object get_merge_revision(py::object self, py::object parent_branch, py::object source_branch,
                              py::object interval) {
    if (!common::is_set(source_branch)) source_branch = py::str("HEAD");
    Run run = query(self, interval);
    // One token holding both names (git gets two words); branch names by the value rule, like every
    // other revision. merge-base reads commits only, never paths, so it needs no "--".
    run.cmd.words({"git", "merge-base"}).arg(Rev(parent_branch), " ", Rev(source_branch));
    // No output, no error and status 1: the histories share no commit.
    run.ordinary_exit = exits_with(1);
    return last_non_empty(run_lines(self, run));
}

py::object get_branch_first_revision(py::object self, py::object source_revision, py::object target_revision,
                                     py::object interval) {
    Run run = query(self, interval);
    run.cmd.words({"git", "log"}).arg(Rev(source_revision), "..", Rev(target_revision));
    run.cmd.words({"--pretty=format:'%H'", "--"});  // a revision, never a path of that name
    // git lists the range newest first: the last non-empty line is the oldest commit. It is kept here
    // rather than by a pipe into tail, whose exit status would hide git's; only that line is held.
    py::object last = py::none();
    run_each(self, run, [&last](py::handle line) {
        if (common::truthy(line)) last = py::reinterpret_borrow<py::object>(line);
    });
    return last;
}

py::object get_parent_revision(py::object self, py::object revision, py::object interval) {
    Run run = query(self, interval);
    run.cmd.words({"git", "log", "--pretty=%P", "-n1"});
    if (common::is_set(revision)) run.cmd.arg(Rev(revision)).word("--");  // a revision, never a path
    // One line of parent ids separated by blanks; empty for a root commit.
    py::object line = last_non_empty(run_lines(self, run));
    if (line.is_none()) return line;
    if (!PyUnicode_Check(line.ptr())) return line.attr("split")(" ", 1)[py::int_(0)];
    const Py_ssize_t blank = PyUnicode_FindChar(line.ptr(), ' ', 0, PyUnicode_GET_LENGTH(line.ptr()), 1);
    if (blank < 0) return line;
    return py::reinterpret_steal<py::object>(PyUnicode_Substring(line.ptr(), 0, blank));
}

py::list list_revisions(py::object self, py::object branch, py::object first_parent, py::object interval) {
    Run run = repo_query(self, interval);
    run.cmd.word("rev-list");
    if (py::bool_(first_parent)) run.cmd.word("--first-parent");
    run.cmd.arg(Rev(branch)).word("--");  // the branch is never read as a path
    py::list lines = run_lines(self, run);

    py::list revisions;
    for (py::handle line : lines) {
        py::object rev = common::strip_text(line.ptr());
        if (!common::truthy(rev)) continue;
        if (PyList_Append(revisions.ptr(), rev.ptr()) != 0) throw py::error_already_set();
    }
    return revisions;
}

bool check_merged_revision(py::object self, py::object revision, py::object interval) {
    // An empty revision is a substring of every line, which would call everything "on the chain".
    if (!common::is_set(revision)) return true;
    check_revision(self, revision);  // a NUL would never match and so read as "merged"
    py::str needle = PyUnicode_Check(revision.ptr()) ? py::reinterpret_borrow<py::str>(revision) : py::str(revision);
    Run run = repo_query(self, interval);
    run.cmd.words({"rev-list", "--first-parent", "HEAD"});
    py::list lines = run_lines(self, run);

    for (py::handle line : lines) {
        const int found = PySequence_Contains(line.ptr(), needle.ptr());
        if (found < 0) throw py::error_already_set();
        if (found) return false;
    }
    return true;
}

bool check_branch_at_detach_state(py::object self, py::object interval) {
    Run run = repo_query(self, interval);
    run.cmd.word("branch");
    run.env = self.attr("_update_locale_env")();  // the detached state is read from git's English wording
    py::list lines = run_lines(self, run);

    bool detached = false;
    for (py::handle line : lines) {
        // Only the current branch's line ("* ...") is looked at.
        if (!common::starts_with(common::to_utf8(line), "* ")) continue;
        if (common::re_match(R"(^\* \(HEAD detached at (.*?)\)$)", line) ||
            common::re_match(R"(^\* \(.*detached from (.*?)\)$)", line))
            detached = true;
    }
    return detached;
}

}  // namespace

void add_revision_query_methods(PyClassBuilder& cls) {
    cls.method("get_revision_time", &get_revision_time, py::arg("revision"))
        .method("get_merge_revision", &get_merge_revision, py::arg("parent_branch"), py::arg("source_branch"),
                py::arg("interval") = 180)
        .method("get_branch_first_revision", &get_branch_first_revision, py::arg("source_revision"),
                py::arg("target_revision"), py::arg("interval") = 180)
        .method("get_parent_revision", &get_parent_revision, py::arg("revision"), py::arg("interval") = 180)
        .method("list_revisions", &list_revisions, py::arg("branch"), py::arg("first_parent") = false,
                py::arg("interval") = 180)
        .method("check_merged_revision", &check_merged_revision, py::arg("revision"), py::arg("interval") = 180)
        .method("check_branch_at_detach_state", &check_branch_at_detach_state, py::arg("interval") = 180);
}

}  // namespace dvcs
