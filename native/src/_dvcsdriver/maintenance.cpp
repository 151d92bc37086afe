// Upkeep of the local working copy (remove, clean, lock clean-up, submodule deinit) and the questions
// about its files: is it a work tree, which files do the submodules track, is a file versioned.
#include "../../common/git_path.hpp"
#include "../../common/mapping.hpp"
#include "../../common/path_within.hpp"
#include "../../common/pyre.hpp"
#include "../../common/shell_quote.hpp"
#include "../../common/interval.hpp"
#include "driver.hpp"

namespace dvcs {
namespace {

using common::from_utf8;
using common::to_utf8;

py::object remove(py::object self) {
    self.attr("_remove_path")(self.attr("_working_path"));
    return py::none();
}

bool is_source_dir(py::object self, py::object interval) {
    Run run = working_copy_run(self, interval);
    run.cmd.words({"rev-parse", "--is-inside-work-tree"});
    run.log_stderr = true;
    for (py::handle line : run_lines(self, run))
        if (common::strip(to_utf8(line)) == "true") return true;
    return false;
}

py::object clean(py::object self, py::object path, py::object force_reset, py::object interval) {
    working_dir(self);
    py::dict kw;
    if (force_reset.ptr() == Py_True) self.attr("reset")(**common::bound_interval(kw, interval));
    Run run = working_copy_run(self, interval);
    // Only the given part of the tree, its name taken literally (no glob, no ":" magic reaching other
    // files); git refuses a path outside the working copy.
    const bool narrowed = common::is_set(path);
    if (narrowed) run.cmd.word("--literal-pathspecs");
    run.cmd.words({"clean", "-xdf"});
    if (narrowed) run.cmd.word("--").arg(Path(path));
    run.log_stderr = true;
    // git reports a file it could not delete only as a warning (and exits 1); the shared handler
    // drops warnings, so such a line is kept as an error line here.
    py::object base = self.attr("_base_error_callback");
    run.stderr_callback = common::CCallback::line_buffer([base](py::handle line, py::handle datadict) {
                              if (PyUnicode_Check(line.ptr()) &&
                                  common::starts_with(to_utf8(line), "warning: failed to remove"))
                                  common::append_under(datadict, "errlines", line);
                              else
                                  base(line, datadict);
                          })
                              .object();
    run_git(self, run);
    return py::none();
}

py::object cleanup(py::object self, py::object path, py::object /*interval*/) {
    py::object working = self.attr("_working_path");
    if (!common::is_set(working)) return py::none();
    py::object os = module().attr("os");
    py::object dir = common::is_set(path) ? self.attr("get_abs_path_with_src_root")(path) : working;
    py::object git_dir = os.attr("path").attr("join")(dir, ".git");
    // Never reach into another repository: the directory and its .git must resolve inside this one.
    if (!common::lies_within(os_path(), dir, working) || !common::lies_within(os_path(), git_dir, working))
        return py::none();
    py::object lock = os.attr("path").attr("join")(git_dir, "index.lock");
    // lexists/remove: a lock that is a symlink is removed itself, never followed.
    if (py::bool_(os.attr("path").attr("lexists")(lock))) os.attr("remove")(lock);
    return py::none();
}

py::object clean_submodules(py::object self, py::object interval) {
    Run run = working_copy_run(self, interval);
    run.cmd.words({"submodule", "deinit", "--all"});
    run.log_stderr = true;
    run_git(self, run);
    return py::none();
}

// "<prefix>/<name>" by the platform's path rules, written with "/".
std::string join_external(const std::string& prefix, std::string name) {
    if (prefix.empty()) return name;
    if (common::is_windows()) {
        std::string joined = prefix;
        if (!common::ends_with(joined, "\\") && !common::ends_with(joined, "/")) joined += '\\';
        return common::replace_all(joined + name, "\\", "/");
    }
    if (common::starts_with(name, "/")) return name;
    return common::ends_with(prefix, "/") ? prefix + name : prefix + "/" + name;
}

py::list external_files(py::list lines) {
    py::list files;
    std::string prefix;
    for (py::handle line : lines) {
        std::string text = to_utf8(line);
        if (text.empty() || text.back() == '/') continue;
        if (common::starts_with(text, "Entering '")) {
            py::object m = common::regex("Entering '(.*)'").attr("search")(py::str(line));
            if (!m.is_none()) {
                prefix = to_utf8(m.attr("group")(1));
                continue;
            }
        }
        if (!text.empty() && text[0] == '"') text = common::git_unquote(text);
        files.append(from_utf8(join_external(prefix, std::move(text))));
    }
    return files;
}

py::list get_external_files(py::object self, py::object interval) {
    // "Entering '<path>'" announces each submodule, at any depth, before its files.
    Run run = working_copy_run(self, interval);
    run.cmd.words({"submodule", "foreach", "--recursive", "\"git ls-files\""});
    run.env = self.attr("_update_locale_env")();
    return external_files(run_lines(self, run));
}

bool check_versioned_file(py::object self, py::object path, py::object include_externals, py::object external_files,
                          py::object interval) {
    if (path.is_none()) return false;
    py::object rel = self.attr("get_rel_path_with_src_root")(path);
    if (include_externals.ptr() == Py_True) {
        py::object listed = external_files;
        if (!listed.is_none()) log(common::Level::Info, "use external file list: " + std::to_string(py::len(listed)), self);
        else listed = self.attr("get_external_files")(interval);
        if (PySequence_Contains(listed.ptr(), rel.ptr()) == 1) return true;
        if (PyErr_Occurred()) throw py::error_already_set();
    }
    Run run = working_copy_run(self, interval);
    run.cmd.words({"ls-files", "--error-unmatch", "--"}).arg(Path(rel));
    run.literal_paths = true;
    run.log_stderr = true;
    // git answers an untracked path with an error line and status 1: that failure is the answer false.
    try {
        run_git(self, run);
    } catch (py::error_already_set& e) {
        if (!e.matches(module().attr(kinds().command.name()))) throw;
        log(common::Level::Error, "[check versioned file] ScmCommandError: " + to_utf8(py::str(e.value())), self);
        return false;
    }
    return true;
}

}  // namespace

void add_maintenance_methods(PyClassBuilder& cls) {
    cls.method("remove", &remove)
        .method("is_source_dir", &is_source_dir, py::arg("interval") = 180)
        .method("clean", &clean, py::arg("path") = py::none(), py::arg("force_reset") = false, py::arg("interval") = 180)
        .method("cleanup", &cleanup, py::arg("path") = py::none(), py::arg("interval") = 180)
        .method("clean_submodules", &clean_submodules, py::arg("interval") = 180)
        .method("get_external_files", &get_external_files, py::arg("interval") = 180)
        .method("check_versioned_file", &check_versioned_file, py::arg("path"), py::arg("include_externals") = false,
                py::arg("external_files") = py::none(), py::arg("interval") = 180);
}

}  // namespace dvcs
