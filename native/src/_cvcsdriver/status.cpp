// The working copy: its status, its local changes, cleaning it of unversioned entries, whether it is
// one, removing it.
#include "../../common/path_within.hpp"
#include "query_support.hpp"
#include "status_line.hpp"
#include "status_xml.hpp"

namespace cvcs {
namespace {

py::list base_status(py::object self, py::object path, py::object unversioned, py::object interval) {
    Run run;
    run.tokens = svn("status");
    if (unversioned.ptr() == Py_False) run.tokens.emplace_back("-q");
    if (!path.is_none()) run.tokens.push_back(at_safe(self, path));
    run.in_working_copy = true;
    run.log_files = true;
    run.interval = interval;

    const std::string working = working_path_text(self);
    py::object record = module().attr("DiffPath");
    py::list files;
    std::string scratch;
    run_each(self, run, [&](py::handle line) {
        StatusEntry e;
        if (PyUnicode_Check(line.ptr()) && read_status_line(common::utf8_view(line, scratch), working, e))
            files.append(record(common::from_utf8(e.path), e.state));
    });
    return files;
}

py::list get_uncommit_files(py::object self, py::object path, py::object unversioned, py::object interval) {
    py::list out;
    for (py::handle entry : self.attr("_base_status")(path, unversioned, interval))
        if (!py::object(entry.attr("state")).equal(py::str("external"))) out.append(entry);
    return out;
}

// `full` lies strictly inside the working copy once its parent directory's links are resolved (the
// entry itself may be a link: that link is what gets removed).
bool inside_working_copy(py::handle os_path, py::handle working, py::handle full) {
    py::object root = os_path.attr("realpath")(working);
    py::object parent = os_path.attr("realpath")(os_path.attr("dirname")(os_path.attr("normpath")(full)));
    py::object name = os_path.attr("basename")(os_path.attr("normpath")(full));
    if (!common::truthy(name) || name.equal(py::str("..")) || name.equal(py::str("."))) return false;
    py::object resolved = os_path.attr("join")(parent, name);
    py::object common_path = os_path.attr("commonpath")(py::make_tuple(root, resolved));
    return common_path.equal(root) && !resolved.equal(root);
}

// `path` as svn gets it, taken from the working path: the working copy itself or a path inside it once
// every link on the way is resolved as the kernel resolves it.
bool names_inside_working_copy(py::handle os_path, py::handle working, py::handle path) {
    if (is_url(path)) return false;
    return common::lies_within(os_path, os_path.attr("join")(working, common::from_utf8(common::to_utf8(path))), working);
}

// The entries svn reports as unversioned, each name whole: read from the XML listing, which writes a
// line end, carriage return or tab inside a name as a character reference (the text listing prints it
// raw, so part of a name would read as an entry of its own). A listing that cannot be read whole
// raises before anything is deleted.
std::vector<std::string> unversioned_entries(py::object self, py::object path, py::object interval) {
    Run run;
    run.tokens = svn("status");
    run.tokens.emplace_back("--xml");
    if (!path.is_none()) run.tokens.push_back(at_safe(self, path));
    run.in_working_copy = true;
    run.log_files = true;
    run.interval = interval;

    UnversionedReader reader;
    std::string scratch;
    bool first = true, text = true;
    run_each(self, run, [&](py::handle line) {
        if (!PyUnicode_Check(line.ptr())) {
            text = false;
            return;
        }
        if (!first) reader.feed("\n");
        first = false;
        reader.feed(common::utf8_view(line, scratch));
    });
    std::vector<std::string> paths;
    std::string error = "a line that is no text";
    if (!text || !reader.finish(paths, error))
        raise(self, "ScmCommandError", "svn status of " + working_path_text(self) + " cannot be read whole: " + error);
    return paths;
}

void clean(py::object self, py::object path, py::object /*force_reset*/, py::object interval) {
    py::object os = module().attr("os");
    py::object os_path = os.attr("path");
    py::object working = self.attr("_working_path");
    // Another working copy (the process's current directory, a path outside this one) is neither
    // cleaned up nor read.
    if (working.is_none()) raise(self, "ScmPathNotExistError", "the driver has no working path");
    if (!path.is_none() && !names_inside_working_copy(os_path, working, path))
        raise(self, "ScmCommandError",
              common::to_utf8(common::py_format("path outside the working copy: %s", py::make_tuple(path))));
    self.attr("cleanup")(py::arg("path") = path, py::arg("interval") = interval);
    for (const std::string& entry : unversioned_entries(self, path, interval)) {
        py::object full = os_path.attr("join")(working, common::from_utf8(entry));
        if (!inside_working_copy(os_path, working, full)) {
            log(self, "warning",
                common::to_utf8(common::py_format("[clean] skip path outside the working copy: %s", py::make_tuple(full))));
            continue;
        }
        if (common::truthy(os_path.attr("islink")(full))) os.attr("unlink")(full);
        else if (common::truthy(os_path.attr("isdir")(full))) module().attr("shutil").attr("rmtree")(full);
        else os.attr("remove")(full);
    }
}

bool is_source_dir(py::object self, py::object interval) {
    try {
        self.attr("info_by_local")(interval);
        return true;
    } catch (py::error_already_set& e) {
        if (!is_scm_command_error(e)) throw;
        return false;
    }
}

void remove(py::object self) { self.attr("_remove_path")(self.attr("_working_path")); }

}  // namespace

void add_status_methods(PyClassBuilder& cls) {
    cls.method("_base_status", &base_status, py::arg("path") = py::none(), py::arg("unversioned") = true,
               py::arg("interval") = 180, "DiffPath of every path svn status reports.")
        .method("get_uncommit_files", &get_uncommit_files, py::arg("path") = py::none(), py::arg("unversioned") = true,
                py::arg("interval") = 180, "The local changes, externals left out.")
        .method("clean", &clean, py::arg("path") = py::none(), py::arg("force_reset") = false,
                py::arg("interval") = 180,
                "Cleans the working copy up and deletes what is not under version control inside it.\n"
                "\n"
                "Exactly the entries svn status reports as unversioned go (ignored ones stay), each name\n"
                "read whole; links are removed, never followed. A path outside the working copy (links\n"
                "resolved) is refused before anything runs.")
        .method("is_source_dir", &is_source_dir, py::arg("interval") = 180,
                "True when the working path holds a working copy.")
        .method("remove", &remove, "Deletes the working copy.");
}

}  // namespace cvcs
