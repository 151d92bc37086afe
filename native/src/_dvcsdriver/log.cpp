// History queries: the commit ids of a revision range, their log records, and ordering by commit time.
#include "../../common/interval.hpp"
#include "../../common/no_nul.hpp"
#include "commit_reader.hpp"

namespace dvcs {
namespace {

// The ids of a rev-list run, stripped, empty lines skipped. Ids come without blanks, so the lines
// themselves are kept wherever stripping would change nothing.
py::list stripped_lines(const py::list& lines) {
    py::list out;
    for (auto line : lines) {
        if (!PyUnicode_Check(line.ptr())) {  // not text: Python's own test and strip decide
            if (!line.equal(py::str(""))) out.append(line.attr("strip")());
            continue;
        }
        if (PyUnicode_GET_LENGTH(line.ptr()) > 0) out.append(common::strip_text(line));
    }
    return out;
}

void check_range_arguments(py::handle self, py::handle path, py::handle start_revision, py::handle end_revision,
                           py::handle limit) {
    common::refuse_nul(path);  // the first-revision lookup runs before the path's command
    check_revision(self, start_revision);
    check_revision(self, end_revision);
    // The count reaches the command line as a number and nothing else (a flag is not a count).
    if (!PyLong_Check(limit.ptr()) || PyBool_Check(limit.ptr()))
        context().raise_builtin(PyExc_TypeError, "limit must be an integer, not " + common::to_utf8(py::repr(limit)));
}

// What follows the sub-command of a history listing: [--max-count=<limit>] <range or end> -- [<path>].
// `first` is the first revision of HEAD's mainline, looked up by the caller: a start there has no
// parent to name in a range and lists the whole history instead. The "--" keeps every revision a
// revision: git would take a missing one that names a file for that file (and calls "HEAD" ambiguous
// beside a file of that name).
void add_range(common::Command& cmd, py::object path, py::object start_revision, py::object end_revision,
               py::object limit, py::object first) {
    if (py::int_(limit) > py::int_(0)) cmd.arg("--max-count=", common::to_utf8(py::str(py::int_(limit))));
    py::object end = end_revision.is_none() ? py::str("HEAD") : end_revision;
    if (common::is_set(start_revision) && !py::str(start_revision).equal(py::str(first)))
        cmd.arg(Rev(common::to_utf8(start_revision) + "~.." + common::to_utf8(end)));
    else if (end_revision.is_none())
        cmd.word("HEAD");
    else
        cmd.arg(Rev(end));
    cmd.word("--");
    if (common::is_set(path)) cmd.arg(Path(path));
}

py::object revision_range(py::object self, py::object path, py::object start_revision, py::object end_revision,
                          py::object limit, py::object interval) {
    check_range_arguments(self, path, start_revision, end_revision, limit);
    Run run = working_copy_run(self, interval);
    run.cmd.word("rev-list");
    // Looked up on every call: a start at the first commit has no parent to name in a range.
    py::object first = self.attr("_first_revision")(interval);
    add_range(run.cmd, path, start_revision, end_revision, limit, first);
    run.literal_paths = common::is_set(path);
    return stripped_lines(run_lines(self, run));
}

// True when the object's `name` is the one this module put on the class.
bool is_own(py::handle self, const char* name) {
    py::object bound = self.attr(name);
    return PyMethod_Check(bound.ptr()) &&
           PyMethod_GET_FUNCTION(bound.ptr()) == module().attr("DvcsDriver").attr(name).ptr();
}

py::object log_records(py::object self, py::object path, py::object start_revision, py::object end_revision,
                       py::object limit, py::object interval) {
    // A host's own listing or commit reader is asked as the interface has it: the listing, then one
    // read per id.
    if (!is_own(self, "revision_range") || !show_commit_is_own(self)) {
        py::list ids = self.attr("revision_range")(path, start_revision, end_revision, limit, interval);
        py::list records;
        py::object show = self.attr("_show_commit");
        py::dict kw;
        common::bound_interval(kw, interval);
        for (auto id : ids) records.append(show(id, **kw));
        return records;
    }
    // Otherwise one git log run lists and reads the commits together; the first-revision lookup only
    // matters for a start revision.
    check_range_arguments(self, path, start_revision, end_revision, limit);
    working_dir(self);
    py::object first = common::is_set(start_revision) ? py::object(self.attr("_first_revision")(interval)) : py::none();
    return read_history(
        self, [&](common::Command& cmd) { add_range(cmd, path, start_revision, end_revision, limit, first); }, interval,
        common::is_set(path));
}

py::object revision_sort(py::object self, py::object revisions, py::object reverse, py::object interval) {
    py::list all(revisions);
    for (auto revision : all) check_revision(self, revision);  // each before any commit is read
    py::list records;
    py::object show = self.attr("_show_commit");
    for (auto revision : all) records.append(show(py::arg("revision") = revision, py::arg("interval") = interval));
    // Python's sort is stable in both directions: equal times keep their input order either way.
    py::object by_time = py::module_::import("operator").attr("attrgetter")("timestamp");
    records.attr("sort")(py::arg("key") = by_time, py::arg("reverse") = py::bool_(reverse));
    py::list result;
    for (auto record : records) result.append(record.attr("revision"));
    return result;
}

py::object revision_lt(py::object self, py::object start_revision, py::object end_revision, py::object interval) {
    py::object show = self.attr("_show_commit");
    py::object start = show(py::arg("revision") = start_revision, py::arg("interval") = interval);
    py::object end = show(py::arg("revision") = end_revision, py::arg("interval") = interval);
    return start.attr("timestamp") < end.attr("timestamp") ? py::bool_(true) : py::bool_(false);
}

}  // namespace

void add_log_methods(PyClassBuilder& cls) {
    cls.method("revision_range", &revision_range, py::arg("path") = py::none(), py::arg("start_revision") = py::none(),
               py::arg("end_revision") = py::none(), py::arg("limit") = 0, py::arg("interval") = 180)
        .method("log", &log_records, py::arg("path") = py::none(), py::arg("start_revision") = py::none(),
                py::arg("end_revision") = py::none(), py::arg("limit") = 0, py::arg("interval") = 180)
        .method("revision_sort", &revision_sort, py::arg("revisions"), py::arg("reverse") = false,
                py::arg("interval") = 180)
        .method("revision_lt", &revision_lt, py::arg("start_revision"), py::arg("end_revision"),
                py::arg("interval") = 180);
}

}  // namespace dvcs
