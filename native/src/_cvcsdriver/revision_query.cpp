// Questions about single revisions, answered from the log: on the working copy's branch or not, the
// working copy's revisions, a revision's time; and the integer order of two revisions.
#include "../../common/no_nul.hpp"
#include "query_support.hpp"

namespace cvcs {
namespace {

bool check_merged_revision(py::object self, py::object revision, py::object interval) {
    // The caller's error, not a failure of the run: no revision holds a NUL.
    common::refuse_nul(revision);
    try {
        py::dict log_kw;
        log_kw["start_revision"] = revision;
        log_kw["end_revision"] = revision;
        py::object logs = self.attr("log")(**common::bound_interval(log_kw, interval));
        return py::len(logs) < 1;
    } catch (py::error_already_set& e) {
        if (!is_ordinary_error(e)) throw;
        return true;  // not on this branch, or no answer: treated as merged from elsewhere
    }
}

py::list list_revisions(py::object self, py::object /*branch*/, py::object /*first_parent*/, py::object interval) {
    py::list revisions;
    try {
        py::dict log_kw;
        for (py::handle entry : self.attr("log")(**common::bound_interval(log_kw, interval)))
            revisions.append(entry.attr("revision"));
    } catch (py::error_already_set& e) {
        if (!is_ordinary_error(e)) throw;
        return py::list();
    }
    return revisions;
}

py::object get_revision_time(py::object self, py::object revision) {
    py::object logs = self.attr("log")(self.attr("parmes_dict")["url"], py::arg("start_revision") = revision,
                                       py::arg("end_revision") = revision);
    if (py::len(logs) < 1) return py::none();
    return logs[py::int_(0)].attr("timestamp");
}

bool revision_lt(py::object /*self*/, py::object start_revision, py::object end_revision, py::object /*interval*/) {
    const int r = PyObject_RichCompareBool(py::int_(start_revision).ptr(), py::int_(end_revision).ptr(), Py_LT);
    if (r < 0) throw py::error_already_set();
    return r == 1;
}

}  // namespace

void add_revision_query_methods(PyClassBuilder& cls) {
    cls.method("check_merged_revision", &check_merged_revision, py::arg("revision"), py::arg("interval") = 180,
               "False when the revision changed the working copy's branch; True otherwise or on any failure.")
        .method("list_revisions", &list_revisions, py::arg("branch") = py::none(), py::arg("first_parent") = false,
                py::arg("interval") = 180, "The revisions of the working copy's log; [] on any failure.")
        .method("revision_lt", &revision_lt, py::arg("start_revision"), py::arg("end_revision"),
                py::arg("interval") = 180,
                "True when start_revision is the older one: int(start_revision) < int(end_revision).")
        .method("get_revision_time", &get_revision_time, py::arg("revision"),
                "Commit time (seconds since the epoch) of the revision on the configured URL.\n"
                "\n"
                "None when that revision exists but changed nothing below the URL; revision None gives\n"
                "the URL's newest change. A revision svn cannot log there, such as one the repository\n"
                "does not have, raises ScmCommandError.");
}

}  // namespace cvcs
