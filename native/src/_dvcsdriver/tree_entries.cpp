// Parser of `git ls-tree` lines. Lines in git's own layout ("<mode> <type> <id>\t<path>", ASCII up to
// the tab) are cut in C++ on the str itself, so the path keeps any lone surrogate exactly; every other
// line goes through Python's `re` with the driver's own pattern, so both give the same records.
#include "tree_entries.hpp"

#include "../../common/git_path.hpp"
#include "../../common/c_callback.hpp"
#include "../../common/pyre.hpp"
#include "../../common/text.hpp"

namespace dvcs {
namespace {

constexpr const char* kPattern = R"((\d+)\s+(\w+)\s+(\w+)\t(.*))";

struct Names {
    PyObject* path;
    PyObject* type;
    PyObject* revision;
    PyObject* submodule;
    PyObject* file;
    PyObject* dir;
};

// Interned once and kept for the life of the process.
const Names& names() {
    static const Names n = {common::interned("path"),     common::interned("type"), common::interned("revision"),
                            common::interned("submodule"), common::interned("file"), common::interned("dir")};
    return n;
}

struct Fields {
    Py_ssize_t mode_end, type_begin, type_end, id_begin, id_end, path_end;
};

bool is_ascii_digit(Py_UCS4 c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(Py_UCS4 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex(Py_UCS4 c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f'); }

// git's layout: digits, blanks, letters, blanks, hex digits, a tab. For such a line the pattern's first
// match starts at 0 and its greedy groups end exactly where these runs end.
template <typename Ch>
bool match_layout(const Ch* data, Py_ssize_t n, Fields& f) {
    auto run = [&](Py_ssize_t i, bool (*accept)(Py_UCS4)) {
        while (i < n && accept(data[i])) ++i;
        return i;
    };
    auto blank = [](Py_UCS4 c) { return c == ' '; };
    f.mode_end = run(0, is_ascii_digit);
    if (f.mode_end == 0) return false;
    f.type_begin = run(f.mode_end, blank);
    if (f.type_begin == f.mode_end) return false;
    f.type_end = run(f.type_begin, is_ascii_letter);
    if (f.type_end == f.type_begin) return false;
    f.id_begin = run(f.type_end, blank);
    if (f.id_begin == f.type_end) return false;
    f.id_end = run(f.id_begin, is_hex);
    if (f.id_end == f.id_begin || f.id_end >= n || data[f.id_end] != '\t') return false;
    // "(.*)" stops at a line break.
    f.path_end = f.id_end + 1;
    while (f.path_end < n && data[f.path_end] != '\n') ++f.path_end;
    return true;
}

// The scan on the string's own storage: one instantiation per code-unit width, no per-character switch.
bool match_git_layout(PyObject* s, Fields& f) {
    const Py_ssize_t n = PyUnicode_GET_LENGTH(s);
    switch (PyUnicode_KIND(s)) {
        case PyUnicode_1BYTE_KIND: return match_layout(PyUnicode_1BYTE_DATA(s), n, f);
        case PyUnicode_2BYTE_KIND: return match_layout(PyUnicode_2BYTE_DATA(s), n, f);
        default: return match_layout(PyUnicode_4BYTE_DATA(s), n, f);
    }
}

bool equals_ascii(PyObject* s, Py_ssize_t begin, Py_ssize_t end, const char* text) {
    const int kind = PyUnicode_KIND(s);
    const void* data = PyUnicode_DATA(s);
    Py_ssize_t i = begin;
    for (; *text; ++text, ++i)
        if (i >= end || PyUnicode_READ(kind, data, i) != static_cast<Py_UCS4>(*text)) return false;
    return i == end;
}

PyObject* entry_type(bool submodule, bool blob) {
    const Names& n = names();
    return submodule ? n.submodule : blob ? n.file : n.dir;
}

// {"path": None, "type": None, "revision": None}, made once and kept for the life of the process.
PyObject* record_template() {
    static PyObject* tmpl = [] {
        const Names& n = names();
        PyObject* d = PyDict_New();
        PyDict_SetItem(d, n.path, Py_None);
        PyDict_SetItem(d, n.type, Py_None);
        PyDict_SetItem(d, n.revision, Py_None);
        return d;
    }();
    return tmpl;
}

// git writes a path with special characters C-quoted ("q\"uote.txt"); the record holds the file's own
// name. Takes the reference to `path` and returns a new one (nullptr passes through).
PyObject* unquoted(PyObject* path) {
    if (!path || PyUnicode_GET_LENGTH(path) < 2 || PyUnicode_READ_CHAR(path, 0) != '"') return path;
    py::str name = common::from_utf8(common::git_unquote(common::to_utf8(path)));
    Py_DECREF(path);
    return name.release().ptr();
}

// Adds the record of one line to `out` (a list); 0, or -1 with a Python error set.
int append_entry(PyObject* out, PyObject* line) {
    if (!PyUnicode_Check(line) || PyUnicode_GET_LENGTH(line) == 0) return 0;
    const Names& n = names();
    PyObject *path = nullptr, *revision = nullptr, *type = nullptr;
    py::object match;
    Fields f;
    if (match_git_layout(line, f)) {
        path = unquoted(PyUnicode_Substring(line, f.id_end + 1, f.path_end));
        revision = PyUnicode_Substring(line, f.id_begin, f.id_end);
        type = entry_type(equals_ascii(line, 0, f.mode_end, "160000"), equals_ascii(line, f.type_begin, f.type_end, "blob"));
    } else {
        static PyObject* search = py::object(common::regex(kPattern).attr("search")).release().ptr();  // kept for the process
        match = py::reinterpret_steal<py::object>(PyObject_CallOneArg(search, line));
        if (!match) return -1;
        if (match.is_none()) return 0;
        py::object mode = match.attr("group")(1), kind = match.attr("group")(2);
        py::object path_group = match.attr("group")(4), id_group = match.attr("group")(3);
        path = unquoted(path_group.release().ptr());
        revision = id_group.release().ptr();
        type = entry_type(mode.equal(py::str("160000")), kind.equal(py::str("blob")));
    }
    int rc = -1;
    // Copying a three-key template and replacing its values is cheaper than inserting into a new map,
    // and keeps the keys in the host's order.
    PyObject* record = (path && revision) ? PyDict_Copy(record_template()) : nullptr;
    if (record && PyDict_SetItem(record, n.path, path) == 0 && PyDict_SetItem(record, n.type, type) == 0 &&
        PyDict_SetItem(record, n.revision, revision) == 0)
        rc = PyList_Append(out, record);
    Py_XDECREF(record);
    Py_XDECREF(path);
    Py_XDECREF(revision);
    return rc;
}

}  // namespace

py::object tree_entry_sink(py::list out) {
    return common::CCallback::line(
               [out](py::handle line) {
                   if (append_entry(out.ptr(), line.ptr()) != 0) throw py::error_already_set();
               },
               "tree_entry")
        .object();
}

}  // namespace dvcs
