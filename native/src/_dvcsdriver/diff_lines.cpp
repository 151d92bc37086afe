// Line diffs of one file (the added and deleted line numbers, or the diff text) and the per-file line
// counts of one commit.
#include "../../common/git_path.hpp"
#include "../../common/hunk_walker.hpp"
#include "../../common/int_list.hpp"
#include "driver.hpp"

namespace dvcs {
namespace {

using common::is_py_space;
using common::to_utf8;
using common::truthy;

// "git diff <start> <end> -- <path>"; without a start revision the change the end commit brought, a
// root commit's against the empty tree. No configuration entry switches a user's external diff program
// (diff.external, GIT_EXTERNAL_DIFF) off again, so the porcelain diff says so in its words; the
// plumbing diff-tree never runs one.
Run diff_run(py::handle self, py::handle path_token, py::handle start, py::handle end, py::object cwd,
             py::object interval) {
    Run run(self);
    if (truthy(start)) run.cmd.words({"git", "diff", "--no-ext-diff"}).arg(Rev(start)).arg(Rev(end));
    else run.cmd.words({"git", "diff-tree", "--cc", "--root"}).arg(Rev(end));
    run.cmd.word("--").arg(Path(path_token));
    run.literal_paths = true;
    run.cwd = std::move(cwd);
    run.interval = std::move(interval);
    run.universal_newlines_off = true;
    return run;
}

py::object diff_lines(py::object self, py::object path, py::object start_revision, py::object end_revision,
                      py::object interval) {
    py::object cwd = working_dir(self);
    // Relative always: git cannot diff a deleted file named by its absolute path.
    py::object rel = self.attr("get_rel_path_with_src_root")(path);
    common::HunkRules rules;
    rules.combined = true;  // "git diff-tree --cc" of a merge
    common::HunkWalker walker(std::move(rules));
    std::string scratch;
    run_each(self, diff_run(self, rel, start_revision, end_revision, cwd, interval),
             [&](py::handle line) { walker.feed(common::utf8_view(line, scratch)); });
    return module().attr("DiffInfo")(py::arg("add") = common::int_list(walker.added()),
                                     py::arg("delete") = common::int_list(walker.deleted()));
}

py::str diff(py::object self, py::object path, py::object start_revision, py::object end_revision,
             py::object include_externals, py::object interval) {
    check_revision(self, start_revision);
    check_revision(self, end_revision);
    py::object cwd, token;
    if (include_externals.is(py::bool_(true))) {
        // Run in the file's own directory, so a file inside a submodule is diffed in its repository.
        py::object path_module = os_path();
        py::object abs = self.attr("get_abs_path_with_src_root")(path);
        cwd = directory_inside(self, path_module.attr("dirname")(abs), path);
        token = path_module.attr("basename")(abs);
    } else {
        cwd = working_dir(self);
        token = self.attr("get_rel_path_with_src_root")(path);
    }
    py::list lines = run_lines(self, diff_run(self, token, start_revision, end_revision, cwd, interval));

    py::list kept;
    for (py::handle line : lines)
        if (!PyUnicode_Check(line.ptr()) || PyUnicode_GET_LENGTH(line.ptr()) > 0) kept.append(line);
    return py::str("\n").attr("join")(kept);
}

// "<added>\t<deleted>\t<path>" at the start of a numstat line; a binary file's "-\t-\t<path>" is none.
bool parse_numstat(std::string_view s, std::string_view& added, std::string_view& deleted,
                   std::string_view& path) {
    size_t i = 0;
    auto digits = [&](std::string_view& out) {
        const size_t b = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        out = s.substr(b, i - b);
        return i > b;
    };
    auto blanks = [&]() {
        const size_t b = i;
        while (i < s.size() && is_py_space(static_cast<unsigned char>(s[i]))) ++i;
        return i > b;
    };
    if (!digits(added) || !blanks() || !digits(deleted) || !blanks()) return false;
    path = s.substr(i);
    return true;
}

py::object count(std::string_view digits) {
    PyObject* n = PyLong_FromString(std::string(digits).c_str(), nullptr, 10);
    if (!n) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(n);
}

py::list diff_linenum(py::object self, py::object revision, py::object path, py::object include_merge,
                      py::object interval) {
    Run run(self);
    run.cwd = working_dir(self);
    run.cmd.words({"git", "show", "--numstat", "--format=\"%n\""}).arg(Rev(revision));
    if (!truthy(include_merge)) run.cmd.word("--no-merges");
    run.cmd.word("--");  // the revision is a revision only, also beside a file of that name
    if (truthy(path)) run.cmd.arg(Path(self.attr("get_rel_path_with_src_root")(path)));
    run.literal_paths = truthy(path);
    run.interval = interval;
    py::list lines = run_lines(self, run);

    py::object record = module().attr("DiffNumInfo");
    py::list diffs;
    std::string scratch;
    for (py::handle line : lines) {
        std::string_view added, deleted, file;
        if (!parse_numstat(common::utf8_view(line, scratch), added, deleted, file)) continue;
        diffs.append(record(py::arg("path") = common::from_utf8(common::git_unquote(file)),
                            py::arg("add_num") = count(added), py::arg("del_num") = count(deleted)));
    }
    return diffs;
}

}  // namespace

void add_diff_lines_methods(PyClassBuilder& cls) {
    cls.method("diff_lines", &diff_lines, py::arg("path"), py::arg("start_revision"), py::arg("end_revision"),
               py::arg("interval") = py::none())
        .method("diff", &diff, py::arg("path"), py::arg("start_revision"), py::arg("end_revision"),
                py::arg("include_externals") = false, py::arg("interval") = py::none())
        .method("diff_linenum", &diff_linenum, py::arg("revision"), py::arg("path") = py::none(),
                py::arg("include_merge") = false, py::arg("interval") = 180);
}

}  // namespace dvcs
