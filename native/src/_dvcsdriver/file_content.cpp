// One file as a revision stores it: written to a target file, or returned as text.
#include "../../common/line_sink.hpp"
#include "../../common/interval.hpp"
#include "../../common/replacing_file.hpp"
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
    // Anything but text (or a path object naming text) would be written out as its str(), a file
    // named "None" or "5" in the working copy.
    to_path = common::text_path(context(), to_path, "to_path");
    py::object working_path;
    py::object name = path;
    py::object path_module = os_path();
    if (include_externals.ptr() == Py_True) {
        // Run in the file's own directory, so git reads the repository that holds it (a submodule's
        // own when the file lies in one), with the path relative to that repository's top.
        py::object abs = self.attr("get_abs_path_with_src_root")(path);
        working_path = directory_inside(self, path_module.attr("dirname")(abs), path);
        py::dict kw;
        py::object prefix = self.attr("_get_path_prefix_with_src_root")(working_path, **common::bound_interval(kw, interval));
        name = path_module.attr("join")(prefix, path_module.attr("basename")(abs));
    } else {
        working_path = working_dir(self);
    }
    // git writes into a file of the call's own beside the target (a relative target is relative to the
    // run's directory, as the shell reads it), which becomes the target's content only once the run
    // succeeded; the shell's error lines name the target as the caller gave it.
    common::ReplacingFile out(path_module.attr("join")(working_path, to_path), to_path);
    Run run(self);
    run.cmd.words({"git", "show"}).arg(object_name(revision, name)).op(Shell::RedirectOut).arg(Path(out.path()));
    run.cwd = working_path;
    run.interval = interval;
    run.error_line = [&out](py::handle line) { return out.naming_target(line); };
    out.run_tool([&] { run_git(self, run); }, module().attr(kinds().command.name()));
    out.commit(common::wait_limit(interval), [&](const std::string& msg) { raise(kinds().command, msg, self); });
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
