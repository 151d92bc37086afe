// blame: the last change of every line of one file, from git's default blame lines with full ids and
// raw times; optionally a second run with e-mail addresses, paired with the first by position.
#include <algorithm>

#include "../../common/pyre.hpp"
#include "blame_line.hpp"
#include "driver.hpp"

namespace dvcs {
namespace {

constexpr const char* kPatternAuthor = R"(^[\^]?(\w+) .*?\s?\((.*?) (\d+) [\+|-]\d{4}\s+\d+\)\s.*$)";
constexpr const char* kPatternEmail = R"(^[\^]?(\w+) .*?\s?\(<(.*?)>\s+(\d+) [\+|-]\d{4}\s+\d+\)\s.*$)";

// Interned texts used for every line, alive for the life of the process.
struct Names {
    PyObject* author = intern("author");
    PyObject* revision = intern("revision");
    PyObject* timestamp = intern("timestamp");
    PyObject* email = intern("email");
    PyObject* dash = intern("-");

    static PyObject* intern(const char* text) {
        PyObject* s = PyUnicode_InternFromString(text);
        if (!s) throw py::error_already_set();
        return s;
    }
};
const Names& names() {
    static const Names* n = new Names();
    return *n;
}

py::object steal(PyObject* o) {
    if (!o) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(o);
}

// One line entry, with its keys in the documented order.
py::object entry(py::handle author, py::handle revision, py::handle timestamp) {
    const Names& k = names();
    py::object d = steal(PyDict_New());
    if (PyDict_SetItem(d.ptr(), k.author, author.ptr()) || PyDict_SetItem(d.ptr(), k.revision, revision.ptr()) ||
        PyDict_SetItem(d.ptr(), k.timestamp, timestamp.ptr()))
        throw py::error_already_set();
    return d;
}

py::object unmatched_entry() {
    const Names& k = names();
    return entry(k.dash, k.dash, steal(PyFloat_FromDouble(0.0)));
}

// str.strip() of line[span].
py::object stripped(PyObject* line, blame_line::Span span) {
    const int kind = PyUnicode_KIND(line);
    const void* data = PyUnicode_DATA(line);
    while (span.begin < span.end && Py_UNICODE_ISSPACE(PyUnicode_READ(kind, data, span.begin))) ++span.begin;
    while (span.end > span.begin && Py_UNICODE_ISSPACE(PyUnicode_READ(kind, data, span.end - 1))) --span.end;
    return steal(PyUnicode_Substring(line, span.begin, span.end));
}

// float() of the time digits: exact in C++ for the usual ASCII epoch, by Python otherwise.
py::object seconds(PyObject* line, blame_line::Span span) {
    if (PyUnicode_KIND(line) == PyUnicode_1BYTE_KIND && span.end - span.begin <= 15) {
        const Py_UCS1* s = PyUnicode_1BYTE_DATA(line);
        long long value = 0;
        bool ascii = true;
        for (Py_ssize_t i = span.begin; i < span.end && ascii; ++i) {
            ascii = s[i] >= '0' && s[i] <= '9';
            value = value * 10 + (s[i] - '0');
        }
        if (ascii) return steal(PyFloat_FromDouble(static_cast<double>(value)));
    }
    py::object digits = steal(PyUnicode_Substring(line, span.begin, span.end));
    return steal(PyFloat_FromString(digits.ptr()));
}

// The entry of a line by Python's own re: for a pattern of the caller's, or a line the fast matcher
// leaves to it.
py::object entry_by_re(py::handle compiled, py::handle line) {
    py::list found = compiled.attr("findall")(line);
    if (found.empty()) return unmatched_entry();
    py::object groups = found[0];
    py::object revision = groups[py::int_(0)], author = groups[py::int_(1)], time = groups[py::int_(2)];
    return entry(author.attr("strip")(), revision.attr("strip")(), steal(PyNumber_Float(time.ptr())));
}

py::object line_entry(PyObject* line, const blame_line::Column* column, py::handle compiled) {
    if (column && PyUnicode_Check(line)) {
        blame_line::Match m;
        switch (blame_line::match(line, *column, m)) {
            case blame_line::Result::matched:
                return entry(stripped(line, m.name), stripped(line, m.revision), seconds(line, m.time));
            case blame_line::Result::unmatched: return unmatched_entry();
            case blame_line::Result::unsupported: break;
        }
    }
    return entry_by_re(compiled, line);
}

py::list base_blame(py::object self, py::object cmd, py::object working_path, py::object pattern,
                    py::object interval) {
    Run run;
    for (py::handle token : cmd) run.tokens.push_back(common::to_utf8(token));
    run.cwd = working_path;
    run.interval = interval;
    run.universal_newlines_off = true;
    py::list lines = run_lines(self, std::move(run));

    // The two known patterns are read by the fast matcher; any other goes to `re`.
    const std::string pattern_text = common::to_utf8(pattern);
    blame_line::Column column_value{};
    const blame_line::Column* column = nullptr;
    if (pattern_text == kPatternAuthor) column = &(column_value = blame_line::Column::author);
    else if (pattern_text == kPatternEmail) column = &(column_value = blame_line::Column::email);
    py::object compiled = common::regex(pattern_text);

    const Py_ssize_t n = PyList_GET_SIZE(lines.ptr());
    py::list entries(n);
    for (Py_ssize_t i = 0; i < n; ++i)
        PyList_SET_ITEM(entries.ptr(), i, line_entry(PyList_GET_ITEM(lines.ptr(), i), column, compiled).release().ptr());
    return entries;
}

// entry[name], fast for a plain dict.
PyObject* field(PyObject* entry, PyObject* name, py::object& keep) {
    if (PyDict_CheckExact(entry)) {
        PyObject* value = PyDict_GetItemWithError(entry, name);
        if (value) return value;
        if (PyErr_Occurred()) throw py::error_already_set();
    }
    keep = steal(PyObject_GetItem(entry, name));
    return keep.ptr();
}

py::list blame(py::object self, py::object path, py::object revision, py::object ignore_whitespace,
               py::object include_externals, py::object include_email, py::object interval) {
    if (!py::bool_(revision)) revision = py::str("HEAD");
    check_revision(revision);
    py::list cmd;
    for (const char* t : {"git", "blame", "-l", "-t"}) cmd.append(t);
    cmd.append("--root");  // root commits get their full id instead of "^" and a truncated one
    if (ignore_whitespace.ptr() == Py_True) cmd.append("-w");
    cmd.append(common::from_utf8(q(revision)));
    cmd.append("--");
    cmd.append(self.attr("_format_path")(path));

    // With externals the client runs in the file's own directory, so a file inside a submodule is
    // blamed in the submodule's repository.
    py::object working_path = include_externals.ptr() == Py_True
                                  ? module().attr("os").attr("path").attr("dirname")(path)
                                  : py::object(common::from_utf8(require_working_path(self)));

    py::object base = self.attr("_base_blame");
    py::list authors = base(cmd, working_path, kPatternAuthor, interval);
    py::list emails;
    const bool with_email = py::bool_(include_email);
    if (with_email) {
        cmd.attr("insert")(2, "-e");
        emails = base(cmd, working_path, kPatternEmail, interval);
    }

    // BlameInfo(author=..., email=..., revision=..., timestamp=...) for each pair of entries.
    const Names& k = names();
    py::object record = module().attr("BlameInfo");
    py::tuple kwnames = py::make_tuple(py::handle(k.author), py::handle(k.email), py::handle(k.revision),
                                       py::handle(k.timestamp));
    Py_ssize_t n = py::len(authors);
    if (with_email) n = std::min(n, static_cast<Py_ssize_t>(py::len(emails)));
    py::list infos;
    for (Py_ssize_t i = 0; i < n; ++i) {
        py::object a = authors[i];
        py::object keep[4];
        PyObject* args[5] = {nullptr, field(a.ptr(), k.author, keep[0]), Py_None, field(a.ptr(), k.revision, keep[1]),
                             field(a.ptr(), k.timestamp, keep[2])};
        py::object e;
        if (with_email) {
            e = emails[i];
            args[2] = field(e.ptr(), k.author, keep[3]);
        }
        py::object info =
            steal(PyObject_Vectorcall(record.ptr(), args + 1, 0 | PY_VECTORCALL_ARGUMENTS_OFFSET, kwnames.ptr()));
        if (PyList_Append(infos.ptr(), info.ptr()) != 0) throw py::error_already_set();
    }
    return infos;
}

}  // namespace

void add_blame_methods(PyClassBuilder& cls) {
    cls.method("_base_blame", &base_blame, py::arg("cmd"), py::arg("working_path"), py::arg("pattern"),
               py::arg("interval") = 180)
        .method("blame", &blame, py::arg("path"), py::arg("revision") = py::none(),
                py::arg("ignore_whitespace") = false, py::arg("include_externals") = false,
                py::arg("include_email") = false, py::arg("interval") = 180);
}

}  // namespace dvcs
