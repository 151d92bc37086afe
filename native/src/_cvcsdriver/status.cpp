// The working copy: its status, its local changes, cleaning it of unversioned entries, whether it is
// one, removing it.
#include "../../common/path_within.hpp"
#include "query_support.hpp"
#include "status_line.hpp"
#include "status_xml.hpp"
#include "working_copy_path.hpp"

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
    refuse_path_outside_working_copy(self, path);
    // svn names each entry as it reached it: from the working directory it ran in (the working path as
    // the kernel resolves it) with ".." taken away by text, below `path` as spelt (an absolute path
    // through a link above the working copy, or through a link outside it into a directory of it,
    // keeps that link). An entry goes only when it lies below the point where that spelling enters the
    // working copy, with no link between the two (a name svn gives as "link/../x" is "x", never what
    // lies beside the link's target).
    py::object real_working = os_path.attr("realpath")(working);
    py::object root = real_working;
    if (!path.is_none()) {
        py::object spelt = common::point_of_entry(
            os_path, common::textual_reading(os_path, common::from_utf8(common::to_utf8(path)), real_working),
            real_working);
        if (!spelt.is_none()) root = spelt;
    }
    self.attr("cleanup")(py::arg("path") = path, py::arg("interval") = interval);
    for (const std::string& entry : unversioned_entries(self, path, interval)) {
        py::object full = common::textual_reading(os_path, common::from_utf8(entry), real_working);
        if (!common::below_without_links(os_path, full, root)) {
            log(self, "warning",
                common::to_utf8(common::py_format("[clean] skip path outside the working copy or behind a link: %s",
                                                  py::make_tuple(full))));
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
                "read whole and taken as svn takes it (\"..\" away by text), however the working path and\n"
                "`path` are spelt; links are removed, never followed, and nothing is deleted through a link\n"
                "below the working copy. A path outside the working copy, as svn reads it or as the kernel\n"
                "does, is refused before anything runs, as cleanup refuses it.")
        .method("is_source_dir", &is_source_dir, py::arg("interval") = 180,
                "True when the working path holds a working copy.")
        .method("remove", &remove, "Deletes the working copy.");
}

}  // namespace cvcs
