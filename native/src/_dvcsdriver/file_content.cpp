// One file as a revision stores it: written to a target file, or returned as text.
#include "../../common/line_sink.hpp"
#include "driver.hpp"

namespace dvcs {
namespace {

// "<revision>:<path>" as one word; an empty revision reads HEAD.
common::Piece object_name(py::handle revision, py::handle path) {
    const std::string rev = py::bool_(py::reinterpret_borrow<py::object>(revision)) ? common::to_utf8(revision) : "HEAD";
    return Value(rev + ":" + common::to_utf8(path));
}

py::object get_file(py::object self, py::object path, py::object revision, py::object to_path,
                    py::object include_externals, py::object interval) {
    check_revision(self, revision);
    // The shell writes to this name: anything but text (or a path object naming text) would be
    // written out as its str(), a file named "None" or "5" in the working copy.
    if (!PyUnicode_Check(to_path.ptr())) {
        if (PyObject_HasAttrString(to_path.ptr(), "__fspath__")) to_path = module().attr("os").attr("fspath")(to_path);
        if (!PyUnicode_Check(to_path.ptr()))
            context().raise_builtin(PyExc_TypeError, "to_path must be a str, not " +
                                                       common::to_utf8(py::type::of(to_path).attr("__name__")));
    }
    py::object working_path;
    py::object name = path;
    if (include_externals.ptr() == Py_True) {
        // Run in the file's own directory, so git reads the repository that holds it (a submodule's
        // own when the file lies in one), with the path relative to that repository's top.
        py::object path_module = os_path();
        py::object abs = self.attr("get_abs_path_with_src_root")(path);
        working_path = path_module.attr("dirname")(abs);
        py::object prefix = self.attr("_get_path_prefix_with_src_root")(working_path);
        name = path_module.attr("join")(prefix, path_module.attr("basename")(abs));
    } else {
        working_path = working_dir(self);
    }
    Run run(self);
    run.cmd.words({"git", "show"}).arg(object_name(revision, name)).op(Shell::RedirectOut).arg(Path(to_path));
    run.cwd = working_path;
    run.interval = interval;
    run_git(self, run);
    return py::none();
}

py::str cat_file(py::object self, py::object path, py::object revision, py::object interval) {
    check_revision(self, revision);
    Run run(self);
    run.cwd = working_dir(self);
    run.cmd.words({"git", "show"}).arg(object_name(revision, path));
    run.interval = interval;
    common::JoinedLines content("\n");
    run.stdout_callback = content.callback();
    run_git(self, run);
    return content.take_text();
}

}  // namespace

void add_file_content_methods(PyClassBuilder& cls) {
    cls.method("get_file", &get_file, py::arg("path"), py::arg("revision"), py::arg("to_path"),
               py::arg("include_externals") = false, py::arg("interval") = 180)
        .method("cat_file", &cat_file, py::arg("path"), py::arg("revision"), py::arg("interval") = 180);
}

}  // namespace dvcs
