// The working copy on disk: uncommitted changes (short status) and the versioned files (ls-files).
#include "../../common/git_path.hpp"
#include "driver.hpp"

namespace dvcs {
namespace {

using common::from_utf8;
using common::git_unquote;

// Length of the quoted name at the start of text, closing quote included; 0 when there is none.
size_t git_quoted_length(std::string_view text) {
    if (text.empty() || text[0] != '"') return 0;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '\\') ++i;
        else if (text[i] == '"') return i + 1;
    }
    return 0;
}

const char* state_of(char letter) {
    switch (letter) {
        case 'A': return "add";
        case 'D': return "del";
        case 'M': return "mod";
        case '?': return "unversioned";
        case 'C': return "copy";
        case 'U': return "conflict";
        default: return nullptr;  // renames, type changes, ignored entries: not reported
    }
}

// The path part of a short-status line: one name, or "<old> -> <new>" for a copy or rename, each name
// C-quoted by git when it holds a blank or an unusual character. Answers the (last) name.
std::string status_path(std::string_view rest) {
    std::string_view after;
    std::string first;
    if (const size_t n = git_quoted_length(rest)) {
        first = git_unquote(rest.substr(0, n));
        after = rest.substr(n);
    } else {
        const size_t arrow = rest.find(" -> ");
        first = std::string(rest.substr(0, arrow));
        if (arrow != std::string_view::npos) after = rest.substr(arrow);
    }
    if (common::starts_with(after, " -> ")) return git_unquote(after.substr(4));
    return first;
}

// One status line as a `record` (DiffPath): the letter is the index column when set, else the
// work-tree column; the path is what follows the two columns and their blank.
py::object status_entry(py::handle record, std::string_view line) {
    const size_t b = line.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string_view::npos) return py::none();
    const char* state = state_of(line[b]);
    if (!state) return py::none();
    std::string path;
    if (b < 2 && line.size() > 3 && line[2] == ' ') {
        path = status_path(line.substr(3));
    } else {
        // Not the two-column shape git writes: the text after the last blank.
        const std::string_view s = common::strip(line);
        const size_t blank = s.find_last_of(" \t");
        path = std::string(blank == std::string_view::npos ? s : s.substr(blank + 1));
    }
    return record(py::arg("path") = from_utf8(path), py::arg("state") = state);
}

py::list get_uncommit_files(py::object self, py::object path, py::object unversioned, py::object interval) {
    Run run = working_copy_run(self, interval);
    run.cmd.words({"status", "--short"}).word(py::bool_(unversioned) ? "--untracked-files" : "--untracked-files=no");
    if (common::is_set(path)) run.cmd.word("--").arg(Path(path));
    run.literal_paths = common::is_set(path);
    run.log_stderr = true;
    py::object record = module().attr("DiffPath");
    py::list files;
    for (py::handle line : run_lines(self, run)) {
        py::object entry = status_entry(record, common::to_utf8(line));
        if (!entry.is_none()) files.append(entry);
    }
    return files;
}

// A listed line that names a file: not empty, not a directory entry; quoted names decoded. The
// collected list is answered as it is when every line already is a file name (the usual case).
py::list file_list_entries(py::list lines) {
    auto keep_as_is = [](PyObject* s) {
        if (!PyUnicode_Check(s)) return false;
        const Py_ssize_t n = PyUnicode_GET_LENGTH(s);
        return n > 0 && PyUnicode_READ_CHAR(s, n - 1) != '/' && PyUnicode_READ_CHAR(s, 0) != '"';
    };
    const Py_ssize_t count = PyList_GET_SIZE(lines.ptr());
    Py_ssize_t i = 0;
    while (i < count && keep_as_is(PyList_GET_ITEM(lines.ptr(), i))) ++i;
    if (i == count) return lines;
    py::list files = lines[py::slice(0, i, 1)];
    for (; i < count; ++i) {
        const py::str line(py::handle(PyList_GET_ITEM(lines.ptr(), i)));  // str() of anything but text
        PyObject* s = line.ptr();
        const Py_ssize_t n = PyUnicode_GET_LENGTH(s);
        if (n == 0 || PyUnicode_READ_CHAR(s, n - 1) == '/') continue;
        if (PyUnicode_READ_CHAR(s, 0) == '"') files.append(from_utf8(git_unquote(common::to_utf8(s))));
        else files.append(line);
    }
    return files;
}

py::list get_file_list(py::object self, py::object path, py::object include_externals, py::object interval) {
    Run run = working_copy_run(self, interval);
    run.cmd.word("ls-files");
    if (py::bool_(include_externals)) run.cmd.word("--recurse-submodules");
    if (common::is_set(path)) run.cmd.words({"--directory", "--"}).arg(Path(path));
    run.literal_paths = common::is_set(path);
    return file_list_entries(run_lines(self, run));
}

}  // namespace

void add_status_methods(PyClassBuilder& cls) {
    cls.method("get_uncommit_files", &get_uncommit_files, py::arg("path") = py::none(),
               py::arg("unversioned") = true, py::arg("interval") = 180)
        .method("get_file_list", &get_file_list, py::arg("path") = py::none(), py::arg("include_externals") = false,
                py::arg("interval") = 180);
}

}  // namespace dvcs
