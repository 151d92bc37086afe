// Which files changed between two revisions: git's name-status summary of one work tree, and the same
// for every submodule (nested ones included) when asked.
#include <cctype>
#include <deque>

#include "../../common/git_path.hpp"
#include "../../common/pyre.hpp"
#include "../../common/interval.hpp"
#include "driver.hpp"
#include "name_status.hpp"

namespace dvcs {
namespace {

using common::from_utf8;
using common::git_unquote;
using common::is_py_space;
using common::to_utf8;
using common::truthy;

// Joins with the os.path module that os_path() returns; below, submodule keys and the paths inside
// them are joined with it.
py::object path_join(py::handle a, py::handle b) { return os_path().attr("join")(a, b); }

// Runs one "git diff --name-status --summary" and feeds each output line to a NameStatusReader,
// which appends the DiffPath records to `files` in output order. Without `working_path` the run is
// the working copy's own; with it, git runs in that directory and is given it as the work tree.
py::list diff_summarize_in_working_path(py::object self, py::object path, py::object start_revision,
                                        py::object end_revision, py::object working_path, py::object rename,
                                        py::object interval) {
    check_revision(self, start_revision);
    check_revision(self, end_revision);
    Run run(self);
    if (working_path.is_none()) {
        run = working_copy_run(self, interval);
    } else {
        // git finds the repository from the run's working directory.
        run.cwd = working_path;
        run.cmd.word("git").arg("--work-tree=", Value(working_path));
    }
    run.cmd.words({"diff", "--name-status", "--summary"});
    // Without --no-renames, git may pair a deleted and an added file into one rename entry; a
    // falsy `rename` keeps them as two entries.
    if (!truthy(rename)) run.cmd.word("--no-renames");
    // With no start revision, no revision goes on the command line at all. With a start and no
    // end, the end is the current revision, e.g. start "abc" with HEAD at "def" gives "diff ...
    // abc def --". When _current_revision answers None, only the start is passed.
    if (!start_revision.is_none()) {
        run.cmd.arg(Rev(start_revision));
        if (!end_revision.is_none()) {
            run.cmd.arg(Rev(end_revision));
        } else {
            py::object head = self.attr("_current_revision")(py::arg("interval") = interval);
            if (!head.is_none()) run.cmd.arg(Rev(head));
        }
    }
    // The revisions are revisions only, also where a file bears a missing one's name.
    run.cmd.word("--");
    if (truthy(path)) run.cmd.arg(Path(path));
    // Paths are marked literal only when a path is actually given.
    run.literal_paths = truthy(path);
    run.interval = interval;

    py::list files;
    NameStatusReader parser(module().attr("DiffPath"));
    run_each(self, run, [&](py::handle line) { parser.feed(line, files); });
    return files;
}

// Walks the submodules breadth first and gives a dict from each submodule's path to its revision.
// The top level's come from `revision`; each queued path is then asked for its own submodules at
// the revision recorded for it. Each key found there is joined onto the parent's path and queued
// in turn, so every depth is reached. For example, "a" at r1 holding "b" at r2 gives {"a": r1,
// "a/b": r2} on POSIX.
py::dict get_submodule_revisions(py::object self, py::object revision, py::object interval) {
    check_revision(self, revision);
    py::object from_parent = self.attr("_get_submodule_revisions_from_parent");
    py::dict sub_revisions(from_parent(py::arg("revision") = revision, py::arg("interval") = interval));
    std::deque<py::object> sub_queue;
    py::list keys;
    for (auto item : sub_revisions) {
        sub_queue.push_back(py::reinterpret_borrow<py::object>(item.first));
        keys.append(item.first);
    }
    log(common::Level::Info, "find submodules: " + to_utf8(py::str(";").attr("join")(keys)));

    if (!sub_queue.empty()) {
        // A working copy is needed only when there is a submodule to descend into; with none, the
        // top-level dict is returned as it is.
        require_working_path(self);
        py::object working = self.attr("_working_path");
        while (!sub_queue.empty()) {
            py::object sub_path = sub_queue.front();
            sub_queue.pop_front();
            // A tree of the past may hold a submodule where a link leads today.
            py::dict nested(from_parent(py::arg("path") = directory_inside(self, path_join(working, sub_path), sub_path),
                                        py::arg("revision") = sub_revisions[sub_path],
                                        py::arg("interval") = interval));
            for (auto item : nested) {
                log(common::Level::Info, "find submodules: " + to_utf8(item.first));
                py::object joined = path_join(sub_path, item.first);
                sub_revisions[joined] = item.second;
                sub_queue.push_back(joined);
            }
        }
    }
    log(common::Level::Info, "all sub start revision: " + to_utf8(py::str(sub_revisions)));
    return sub_revisions;
}

py::list diff_summarize(py::object self, py::object path, py::object start_revision, py::object end_revision,
                        py::object include_externals, py::object rename, py::object interval) {
    // Going through the attribute rather than the C++ function lets an override of
    // diff_summarize_in_working_path take part.
    py::list result = self.attr("diff_summarize_in_working_path")(
        py::arg("path") = path, py::arg("start_revision") = start_revision, py::arg("end_revision") = end_revision,
        py::arg("rename") = rename, py::arg("interval") = interval);
    // Only the object True turns submodules on; 1 or any other truthy value gives the top level
    // alone.
    if (!include_externals.is(py::bool_(true))) return result;

    log(common::Level::Info, "get diff summarize with submodule, start revision: " + to_utf8(py::str(start_revision)));
    // The submodule steps keep their own stall limit, or the caller's where that is tighter.
    py::dict bound;
    common::bound_interval(bound, interval);
    py::dict start_revisions(self.attr("get_submodule_revisions")(py::arg("revision") = start_revision, **bound));
    py::dict infos(self.attr("find_submodule_infos")(**bound));
    require_working_path(self);
    py::object working = self.attr("_working_path");
    py::object diff_path = module().attr("DiffPath");
    py::object summarize = self.attr("diff_summarize_in_working_path");
    const py::str add("add");

    // The submodules come from find_submodule_infos, each with its end revision. Those the start
    // revision also held are diffed inside their own directory. Any other is new since the start,
    // so every file of its tree at the end revision is listed as "add".
    for (auto item : infos) {
        py::handle sub_path = item.first;
        py::object end = py::reinterpret_borrow<py::object>(item.second)["revision"];
        // A submodule gone from HEAD's tree has no end commit: nothing of it to compare or list.
        if (!common::is_set(end)) continue;
        // A submodule that did not exist at the start revision has no entry here, so it takes the
        // listing branch below.
        py::object start = start_revisions.contains(sub_path) ? py::object(start_revisions[sub_path]) : py::none();
        py::object sub_dir = directory_inside(self, path_join(working, sub_path), sub_path);
        if (PyUnicode_Check(start.ptr()) && PyUnicode_GET_LENGTH(start.ptr()) > 0) {
            py::list entries = summarize(py::arg("start_revision") = start, py::arg("end_revision") = end,
                                         py::arg("working_path") = sub_dir, py::arg("rename") = rename, **bound);
            for (py::handle entry : entries) {
                py::object entry_path = entry.attr("path");
                py::object joined;
                // A path given as a list has each of its elements prefixed, so the entry keeps its
                // shape.
                if (PyList_Check(entry_path.ptr())) {
                    py::list pair;
                    for (py::handle p : entry_path) pair.append(path_join(sub_path, p));
                    joined = pair;
                } else {
                    joined = path_join(sub_path, entry_path);
                }
                // Each entry is rebuilt positionally as DiffPath(path, state), with its path now
                // relative to the top-level working copy.
                result.append(diff_path(joined, entry.attr("state")));
            }
        } else {
            py::object listing = self.attr("ls_tree")(py::arg("path") = sub_dir, py::arg("revision") = end,
                                                      py::arg("recursive") = true, **bound);
            // The ls_tree entries are indexed by "path", and the paths in them are relative to the
            // submodule until joined here.
            for (py::handle entry : listing) result.append(diff_path(path_join(sub_path, entry["path"]), add));
        }
    }
    return result;
}

}  // namespace

void add_diff_summary_methods(PyClassBuilder& cls) {
    // Every interval defaults to 180 here, while the caller's interval is narrowed per step by
    // bound_interval inside diff_summarize.
    cls.method("diff_summarize_in_working_path", &diff_summarize_in_working_path, py::arg("path") = py::none(),
               py::arg("start_revision") = py::none(), py::arg("end_revision") = py::none(),
               py::arg("working_path") = py::none(), py::arg("rename") = false, py::arg("interval") = 180)
        .method("diff_summarize", &diff_summarize, py::arg("path") = py::none(), py::arg("start_revision") = py::none(),
                py::arg("end_revision") = py::none(), py::arg("include_externals") = false,
                py::arg("rename") = false, py::arg("interval") = 180)
        .method("get_submodule_revisions", &get_submodule_revisions, py::arg("revision"),
                py::arg("interval") = 180);
}

}  // namespace dvcs
