// Parser of `git ls-tree` lines. Lines in git's own layout ("<mode> <type> <id>\t<path>", ASCII up to
// the tab) are cut in C++ on the str itself, so the path keeps any lone surrogate exactly; every other
// line goes through Python's `re` with the documented pattern, so both give the same records.
#include "tree_entries.hpp"

#include "../../common/pyre.hpp"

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
    static const Names n = {PyUnicode_InternFromString("path"),      PyUnicode_InternFromString("type"),
                            PyUnicode_InternFromString("revision"),  PyUnicode_InternFromString("submodule"),
                            PyUnicode_InternFromString("file"),      PyUnicode_InternFromString("dir")};
    return n;
}

py::object steal(PyObject* o) {
    if (!o) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(o);
}

py::object substring(PyObject* s, Py_ssize_t begin, Py_ssize_t end) { return steal(PyUnicode_Substring(s, begin, end)); }

struct Fields {
    Py_ssize_t mode_end, type_begin, type_end, id_begin, id_end, path_end;
};

bool is_ascii_digit(Py_UCS4 c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(Py_UCS4 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex(Py_UCS4 c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f'); }

// git's layout: digits, blanks, letters, blanks, hex digits, a tab. For such a line the pattern's first
// match starts at 0 and its greedy groups end exactly where these runs end.
bool match_git_layout(PyObject* s, Fields& f) {
    const int kind = PyUnicode_KIND(s);
    const void* data = PyUnicode_DATA(s);
    const Py_ssize_t n = PyUnicode_GET_LENGTH(s);
    auto run = [&](Py_ssize_t i, bool (*accept)(Py_UCS4)) {
        while (i < n && accept(PyUnicode_READ(kind, data, i))) ++i;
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
    if (f.id_end == f.id_begin || f.id_end >= n || PyUnicode_READ(kind, data, f.id_end) != '\t') return false;
    // "(.*)" stops at a line break.
    const Py_ssize_t nl = PyUnicode_FindChar(s, '\n', f.id_end + 1, n, 1);
    if (nl == -2) throw py::error_already_set();
    f.path_end = nl < 0 ? n : nl;
    return true;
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

void append_record(py::list& out, py::object path, PyObject* type, py::object revision) {
    const Names& n = names();
    py::dict record;  // keys in the documented order
    if (PyDict_SetItem(record.ptr(), n.path, path.ptr()) || PyDict_SetItem(record.ptr(), n.type, type) ||
        PyDict_SetItem(record.ptr(), n.revision, revision.ptr()))
        throw py::error_already_set();
    out.append(record);
}

}  // namespace

py::list parse_tree_entries(py::handle lines) {
    py::list out;
    py::object search;  // bound on the first line that needs it
    for (py::handle item : lines) {
        PyObject* s = item.ptr();
        if (!PyUnicode_Check(s) || PyUnicode_GET_LENGTH(s) == 0) continue;
        Fields f;
        if (match_git_layout(s, f)) {
            append_record(out, substring(s, f.id_end + 1, f.path_end),
                          entry_type(equals_ascii(s, 0, f.mode_end, "160000"),
                                     equals_ascii(s, f.type_begin, f.type_end, "blob")),
                          substring(s, f.id_begin, f.id_end));
            continue;
        }
        if (!search) search = common::regex(kPattern).attr("search");
        py::object m = search(item);
        if (m.is_none()) continue;
        py::object mode = m.attr("group")(1), type = m.attr("group")(2);
        append_record(out, m.attr("group")(4),
                      entry_type(py::str(mode).equal(py::str("160000")), py::str(type).equal(py::str("blob"))),
                      m.attr("group")(3));
    }
    return out;
}

}  // namespace dvcs
