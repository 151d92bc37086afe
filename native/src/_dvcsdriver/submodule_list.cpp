// What a tree holds (ls_tree) and which submodules a working copy has, nested ones included.
#include <deque>

#include "../../common/interval.hpp"
#include "../../common/no_nul.hpp"
#include "../../common/pyre.hpp"
#include "driver.hpp"
#include "tree_entries.hpp"

namespace dvcs {
namespace {

using common::py_format;

// `path` when it is set, else the working path (ScmPathNotExistError when the driver has none).
py::object directory_or_working_path(py::handle self, py::object path) {
    if (common::is_set(path)) return path;
    return common::from_utf8(require_working_path(self));
}

// FileNotFoundError("%s does not exist") before any command runs in a missing directory.
void require_directory(py::handle path) {
    common::refuse_nul(path);  // os.path.exists answers False for it
    if (py::bool_(os_path().attr("exists")(path))) return;
    context().raise_builtin(PyExc_FileNotFoundError, common::to_utf8(py_format("%s does not exist", py::make_tuple(path))));
}

// Runs a query in `cwd` and returns its output lines.
py::list query_lines(py::handle self, std::initializer_list<std::string_view> words, py::object cwd,
                     py::object interval) {
    Run run(self);
    run.cmd.words(words);
    run.cwd = std::move(cwd);
    run.interval = std::move(interval);
    return run_lines(self, std::move(run));
}

// name -> value of every "submodule.<name>.<key>=<value>" line; a later line for a name wins, the
// name keeps its first place.
py::dict submodule_entries(py::list lines, const char* key) {
    py::object match = common::regex(std::string(R"(^submodule\.(.*)\.)") + key + "=(.*)$").attr("match");
    py::dict out;
    for (py::handle line : lines) {
        py::object m = match(line);
        if (!m.is_none()) out[m.attr("group")(1)] = m.attr("group")(2);
    }
    return out;
}

py::list ls_tree(py::object self, py::object path, py::object revision, py::object recursive, py::object interval) {
    Run run(self);
    run.cmd.words({"git", "ls-tree"});
    // Only True itself asks for the recursive listing.
    if (recursive.ptr() == Py_True) run.cmd.word("-r");
    if (common::is_set(revision)) run.cmd.arg(Rev(revision));
    else run.cmd.arg(Rev("HEAD"));
    path = directory_or_working_path(self, path);
    require_directory(path);
    run.cwd = path;
    run.interval = interval;
    py::list entries;
    run.stdout_callback = tree_entry_sink(entries);
    run_git(self, run);
    return entries;
}

py::dict get_submodule_revisions_from_parent(py::object self, py::object path, py::object revision,
                                             py::object interval) {
    if (!common::is_set(revision)) revision = py::str("HEAD");
    path = directory_or_working_path(self, path);
    require_directory(path);
    py::list entries = self.attr("ls_tree")(py::arg("path") = path, py::arg("revision") = revision,
                                            py::arg("recursive") = true, py::arg("interval") = interval);
    py::dict out;
    py::str submodule("submodule");
    for (py::handle entry : entries)
        if (py::str(entry["type"]).equal(submodule)) out[entry["path"]] = entry["revision"];
    return out;
}

// `path` None means the working path; an empty path is a directory that does not exist.
py::object listing_directory(py::handle self, py::object path) {
    path = path_or_working_path(self, path);
    require_directory(path);
    return path;
}

py::dict get_submodule_paths(py::object self, py::object path, py::object interval) {
    path = listing_directory(self, path);
    if (!py::bool_(os_path().attr("exists")(os_path().attr("join")(path, ".gitmodules")))) return py::dict();
    return submodule_entries(query_lines(self, {"git", "config", "--file", ".gitmodules", "--list"}, path, interval),
                             "path");
}

py::dict get_submodule_urls(py::object self, py::object path, py::object interval) {
    path = listing_directory(self, path);
    // URLs live in the repository's own configuration once git's submodule init has put them there.
    return submodule_entries(query_lines(self, {"git", "config", "--local", "--list"}, path, interval), "url");
}

py::list get_submodules(py::object self, py::object path, py::object interval) {
    py::dict urls = self.attr("_get_submodule_urls")(path, py::arg("interval") = interval);
    py::dict paths = self.attr("_get_submodule_paths")(path, py::arg("interval") = interval);
    py::dict revisions = self.attr("_get_submodule_revisions_from_parent")(path, py::arg("interval") = interval);
    py::object join = os_path().attr("join");
    py::list out;
    for (auto item : urls) {
        py::object name = py::reinterpret_borrow<py::object>(item.first);
        py::object sub_path = paths.attr("get")(name);
        if (!common::is_set(sub_path)) sub_path = name;
        py::object revision = revisions.attr("get")(sub_path);
        // git leaves a removed submodule's URL in the configuration; without a gitlink at its path the
        // superproject no longer has it, and git's own update passes it by. It stays configured, for
        // a revision that has it again.
        if (revision.is_none()) continue;
        py::object with_src_root = self.attr("get_rel_path_with_src_root")(join(path, sub_path));
        py::dict record;
        record["name"] = name;
        record["url"] = item.second;
        record["revision"] = revision;
        record["path"] = sub_path;
        record["parent_path"] = path;
        record["path_with_src_root"] = with_src_root;
        out.append(record);
        log(common::Level::Info, common::to_utf8(py_format("get submodule: %s(full_path: %s, revision: %s)",
                                                           py::make_tuple(sub_path, with_src_root, revision))),
            self);
    }
    return out;
}

py::dict find_submodule_infos(py::object self, py::object interval) {
    py::object working_path = common::from_utf8(require_working_path(self));
    py::dict bound;  // a caller's tighter stall limit; else the listing's own
    common::bound_interval(bound, interval);
    py::object join = os_path().attr("join");
    py::dict found;
    log(common::Level::Info, "find submodules at path: " + common::to_utf8(working_path), self);
    // Breadth first: each level in configuration order before the next one.
    std::deque<py::object> queue;
    for (py::handle record : py::list(self.attr("_get_submodules")(working_path, **bound)))
        queue.emplace_back(py::reinterpret_borrow<py::object>(record));
    while (!queue.empty()) {
        py::object record = std::move(queue.front());
        queue.pop_front();
        found[record["path_with_src_root"]] = record;
        // The path comes from .gitmodules, which a later commit may point through a link.
        py::object directory =
            directory_inside(self, join(working_path, record["path_with_src_root"]), record["path_with_src_root"]);
        log(common::Level::Info, "find submodules at path: " + common::to_utf8(directory), self);
        for (py::handle nested : py::list(self.attr("_get_submodules")(directory, **bound)))
            queue.emplace_back(py::reinterpret_borrow<py::object>(nested));
    }
    return found;
}

py::list get_submodule_infos(py::object self) {
    py::dict found = self.attr("find_submodule_infos")();
    py::object sep = module().attr("os").attr("sep");
    py::object info = module().attr("SubmoduleInfo");
    py::list out;
    for (auto item : found) {
        py::object record = py::reinterpret_borrow<py::object>(item.second);
        out.append(info(py::arg("url") = record["url"], py::arg("revision") = record["revision"],
                        py::arg("path") = py::reinterpret_borrow<py::object>(item.first).attr("replace")(sep, "/")));
    }
    return out;
}

}  // namespace

void add_submodule_list_methods(PyClassBuilder& cls) {
    cls.method("ls_tree", &ls_tree, py::arg("path") = py::none(), py::arg("revision") = py::none(),
               py::arg("recursive") = false, py::arg("interval") = 180)
        .method("_get_submodule_revisions_from_parent", &get_submodule_revisions_from_parent,
                py::arg("path") = py::none(), py::arg("revision") = py::none(), py::arg("interval") = 180)
        .method("_get_submodule_paths", &get_submodule_paths, py::arg("path") = py::none(), py::arg("interval") = 180)
        .method("_get_submodule_urls", &get_submodule_urls, py::arg("path") = py::none(), py::arg("interval") = 180)
        .method("_get_submodules", &get_submodules, py::arg("path"), py::arg("interval") = 180)
        .method("find_submodule_infos", &find_submodule_infos, py::arg("interval") = 180)
        .method("get_submodule_infos", &get_submodule_infos);
}

}  // namespace dvcs
