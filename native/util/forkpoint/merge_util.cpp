// The start-revision rules: which git commands find where a branch's own commits begin, and what
// their output means.
#include <initializer_list>
#include <string>

#include "../../common/pyclass.hpp"
#include "../../common/pyops.hpp"
#include "../../common/text.hpp"
#include "command_value.hpp"
#include "forkpoint.hpp"

namespace forkpoint {
namespace {

const char* const kHyphens = "--------------------------------------------------";

// The text form of a value (a str as it is), checked against the command-value rule.
bool value_ok(py::handle value) {
    py::str text(value);
    const Py_ssize_t n = PyUnicode_GET_LENGTH(text.ptr());
    const int kind = PyUnicode_KIND(text.ptr());
    const void* data = PyUnicode_DATA(text.ptr());
    std::u32string points;
    points.reserve(static_cast<size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) points.push_back(PyUnicode_READ(kind, data, i));
    return command_value_ok(points);
}

// The parts' texts joined, logged as one line.
void info(std::initializer_list<py::handle> parts) { log(common::Level::Info, common::concat_text(parts)); }
void error(std::initializer_list<py::handle> parts) { log(common::Level::Error, common::concat_text(parts)); }

py::object run(py::handle source_dir, py::handle command) {
    return module().attr("RunCmd")().attr("run_cmd")(command, py::arg("cwd") = source_dir);
}

// No pipe into tail on any system: git's own exit status must reach the runner, whose last-line rule
// keeps the oldest commit of the range.
py::object generate_cmd(py::object, py::object source_branch, py::object target_branch) {
    return common::concat_text({py::str("git log "), target_branch, py::str(".."), source_branch,
                                py::str(" --oneline --pretty=format:'%H'")});
}

bool revision_is_valid(py::object, py::object text) {
    if (!common::truthy(text)) return false;
    return py::len(text.attr("split")()) == 1;
}

py::tuple get_start_revision(py::object self, py::object source_dir, py::object source_branch,
                             py::object target_branch) {
    if (!common::truthy(source_branch) || !common::truthy(target_branch) ||
        !common::py_ne(source_branch, target_branch) || !value_ok(source_branch) || !value_ok(target_branch))
        return py::make_tuple(py::none(), false);

    const py::str hyphens(kHyphens);
    info({hyphens});
    info({py::str("获取分支起始版本号:")});
    const py::str origin("origin/");
    py::object generate = self.attr("_MergeUtil__generate_cmd");
    py::object result;
    try {
        result = run(source_dir,
                     generate(common::concat_text({origin, source_branch}), common::concat_text({origin, target_branch})));
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        error({py::str("encounter error: "), e.value(), py::str(", will retry...")});
        // The remote may lack the branch the working copy has: compare the local one.
        result = run(source_dir, generate(source_branch, common::concat_text({origin, target_branch})));
    }

    if (result.is_none()) {
        info({py::str("No diff between "), source_branch, py::str(" and "), target_branch, py::str(".")});
        info({hyphens});
        return py::make_tuple(py::none(), true);
    }
    if (!common::truthy(self.attr("_MergeUtil__revision_is_valid")(result))) {
        error({py::str("get mr source branch first commit failed: "), result});
        info({hyphens});
        return py::make_tuple(py::none(), false);
    }
    info({py::str("get mr source branch first commit: "), result});
    info({hyphens});
    return py::make_tuple(result, false);
}

py::object get_git_last_revision(py::object, py::object source_dir, py::object revision) {
    if (PyUnicode_Check(revision.ptr())) {
        if (!value_ok(revision)) return py::none();
        // An empty revision would ask git about HEAD instead.
        if (PyUnicode_GET_LENGTH(revision.ptr()) == 0) return py::none();
    }
    // Any other value fails in the command text below, before anything runs, and is logged there.
    try {
        py::object result = run(source_dir, common::py_add(py::str("git log --pretty=%P -n1 "), revision));
        py::object pieces = result.attr("split")();
        PyObject* first = PyObject_GetItem(pieces.ptr(), py::int_(0).ptr());
        if (!first) throw py::error_already_set();
        return py::reinterpret_steal<py::object>(first);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        error({py::str("get lastest revision before "), revision, py::str(" failed: "), e.value()});
        return py::none();
    }
}

}  // namespace

// The system's own doc text first, as it is; the English after it says what a host developer needs.
const char* const kMergeUtilDoc =
    "合流工具类\n"
    "\n"
    "Finds with git where the commits of a branch that is to be merged into another begin\n"
    "(get_start_revision), and the parent of a commit (get_git_last_revision). Each call of\n"
    "MergeUtil() makes a new object; it keeps nothing between calls.";

py::object make_merge_util_class(py::module_ m) {
    common::PyClassBuilder cls(m, "MergeUtil", py::module_::import("builtins").attr("object"), kMergeUtilDoc);
    cls.method("get_start_revision", &get_start_revision, py::arg("source_dir"), py::arg("source_branch"),
               py::arg("target_branch"),
               "The start revision of an incremental scan of source_branch: a pair (revision, skip_scan).\n"
               "\n"
               "revision is the oldest commit that origin/<source_branch> has and origin/<target_branch>\n"
               "lacks, as git prints its full hash, else None. skip_scan is True only when the source\n"
               "branch adds no such commit, so the scan can be skipped. Branch names that are empty, equal\n"
               "or unsafe on a command line give (None, False) without running git, and so does output\n"
               "that is not one hash. git runs in the working copy source_dir; when the run over\n"
               "origin/<source_branch> raises, it runs once more with the local source_branch, and an\n"
               "error of that run reaches the caller.")
        .method("get_git_last_revision", &get_git_last_revision, py::arg("source_dir"), py::arg("revision"),
                "The first parent of the commit revision in the working copy source_dir, as text.\n"
                "\n"
                "None when git cannot tell (a root commit, an unknown or unsafe revision); the error is\n"
                "logged, not raised.")
        .method("_MergeUtil__generate_cmd", &generate_cmd, py::arg("source_branch"), py::arg("target_branch"))
        .method("_MergeUtil__revision_is_valid", &revision_is_valid, py::arg("text"));
    return cls.cls();
}

}  // namespace forkpoint
