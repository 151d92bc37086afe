// Which files exist where: the repository's files below a target, the files on disk below the
// working copy's externals, and whether one file is versioned in the working copy's own repository.
#include "../../common/no_nul.hpp"
#include "auth_cache.hpp"
#include "external_walk.hpp"
#include "list_line.hpp"
#include "query_support.hpp"

namespace cvcs {
namespace {

// Lists every file below the target with "svn list -R". The target and the credentials go through
// the same query helpers as the other queries. Credentials come from the external's own cache when
// the target lies in an external's working copy.
py::list get_file_list(py::object self, py::object path, py::object /*include_externals*/, py::object interval) {
    Run run;
    run.tokens = svn("list");
    run.tokens.emplace_back("-R");
    add_non_interactive(self, run.tokens);
    py::object target = query_target(self, path);
    run.tokens.push_back(at_safe(self, target));
    std::optional<AuthCache> account;  // where the target lies in an external's working copy
    add_query_credentials(self, run.tokens, target, account, interval);
    run.log_files = true;
    run.interval = interval;

    py::list files;
    std::string scratch;
    // Lines that are not str objects are skipped. read_file_line drops empty lines and directory
    // lines ending in "/" and strips the rest, so " a/b.txt" is added as "a/b.txt".
    run_each(self, run, [&](py::handle line) {
        std::string_view file;
        // The view points into scratch, so it is converted to a Python string before the next line
        // overwrites the buffer.
        if (PyUnicode_Check(line.ptr()) && read_file_line(common::utf8_view(line, scratch), file))
            files.append(common::from_utf8(file));
    });
    return files;
}

// Runs one status of the working path, unversioned entries included. For each entry in state
// "external", it walks the joined path on disk and collects everything into one vector before
// building the Python list.
py::list get_external_files(py::object self, py::object interval) {
    py::object working = self.attr("_working_path");
    py::object entries = self.attr("_base_status")(py::arg("path") = working, py::arg("unversioned") = true,
                                                   py::arg("interval") = interval);
    const std::string working_text = working_path_text(self);
    std::vector<std::string> files;
    // Entries in any state other than "external" contribute nothing, so a working copy without
    // externals yields an empty list.
    for (py::handle entry : entries) {
        if (!py::object(entry.attr("state")).equal(py::str("external"))) continue;
        const std::string target = common::to_utf8(os_path().attr("join")(working, entry.attr("path")));
        walk_external(target, working_text, files);
    }
    py::list out;
    for (const std::string& f : files) out.append(common::from_utf8(f));
    return out;
}

// Without a path the answer is False. A file counts as versioned when info_by_path succeeds; an
// ScmCommandError is logged and read as False, and any other error propagates.
bool check_versioned_file(py::object self, py::object path, py::object include_externals, py::object external_files,
                          py::object interval) {
    if (path.is_none()) return false;
    common::refuse_nul(path);  // the externals' status run comes first
    // This is an identity test against the False singleton, so 0, None or an empty string skip the
    // externals check.
    if (include_externals.ptr() == Py_False) {
        // Callers testing many files can pass the list once to avoid one status run per call.
        if (external_files.is_none()) external_files = self.attr("get_external_files")(interval);
        // The path is compared in its source-root-relative form, the form the external file list
        // is matched against.
        py::object rel = self.attr("get_rel_path_with_src_root")(path);
        for (py::handle known : external_files)
            if (rel.equal(known)) return false;
    }
    try {
        self.attr("info_by_path")(path, py::arg("interval") = interval);
        return true;
    } catch (py::error_already_set& e) {
        if (!is_scm_command_error(e)) throw;
        log(self, "error",
            common::to_utf8(common::py_format("[check versioned file] ScmCommandError: %s", py::make_tuple(e.value()))));
        return false;
    }
}

}  // namespace

void add_file_list_methods(PyClassBuilder& cls) {
    cls.method("get_file_list", &get_file_list, py::arg("path") = py::none(), py::arg("include_externals") = false,
               py::arg("interval") = 180, "Every file of the repository below the target, recursively.")
        .method("get_external_files", &get_external_files, py::arg("interval") = 180,
                "Every file on disk below the working copy's externals, \"/\"-separated.")
        .method("check_versioned_file", &check_versioned_file, py::arg("path"), py::arg("include_externals") = false,
                py::arg("external_files") = py::none(), py::arg("interval") = 180,
                "True when the file is versioned in the working copy's own repository.");
}

}  // namespace cvcs
