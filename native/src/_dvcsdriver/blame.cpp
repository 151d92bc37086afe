// blame: the last change of every line of one file, from git's default blame lines with full ids and
// raw times; optionally a second run with e-mail addresses, paired with the first by position.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "../../common/pyre.hpp"
#include "blame_line.hpp"
#include "driver.hpp"

namespace dvcs {
namespace {

constexpr const char* kPatternAuthor = R"(^[\^]?(\w+) .*?\s?\((.*?) (\d+) [\+|-]\d{4}\s+\d+\)\s.*$)";
constexpr const char* kPatternEmail = R"(^[\^]?(\w+) .*?\s?\(<(.*?)>\s+(\d+) [\+|-]\d{4}\s+\d+\)\s.*$)";

py::object steal(PyObject* o) {
    if (!o) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(o);
}

// Interned texts used for every line, alive for the life of the process.
struct Names {
    PyObject* author = common::interned("author");
    PyObject* revision = common::interned("revision");
    PyObject* timestamp = common::interned("timestamp");
    PyObject* email = common::interned("email");
    PyObject* dash = common::interned("-");
};
const Names& names() {
    static const Names* n = new Names();
    return *n;
}

// One line entry: author (or e-mail), revision, time.
struct Entry {
    py::object author, revision, timestamp;
};

// A blame repeats a few authors, ids and times over thousands of lines: each distinct text becomes
// one Python object per call.
class Texts {
public:
    // str.strip() of line[span].
    py::object stripped(PyObject* line, blame_line::Span span) {
        const int kind = PyUnicode_KIND(line);
        const void* data = PyUnicode_DATA(line);
        while (span.begin < span.end && Py_UNICODE_ISSPACE(PyUnicode_READ(kind, data, span.begin))) ++span.begin;
        while (span.end > span.begin && Py_UNICODE_ISSPACE(PyUnicode_READ(kind, data, span.end - 1))) --span.end;
        return cached(texts_, line, span, [&] { return steal(PyUnicode_Substring(line, span.begin, span.end)); });
    }

    // float() of the time digits: exact in C++ for the usual ASCII epoch, by Python otherwise.
    py::object seconds(PyObject* line, blame_line::Span span) {
        return cached(times_, line, span, [&] {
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
        });
    }

private:
    using Map = std::unordered_map<std::string, py::object>;

    // The key is the span's code units with the string's kind in front, so equal texts meet.
    template <typename Make>
    static py::object cached(Map& map, PyObject* line, blame_line::Span span, Make make) {
        const int kind = PyUnicode_KIND(line);
        std::string key(1, static_cast<char>(kind));
        key.append(static_cast<const char*>(PyUnicode_DATA(line)) + span.begin * kind,
                   static_cast<size_t>((span.end - span.begin) * kind));
        auto it = map.find(key);
        if (it != map.end()) return it->second;
        py::object value = make();
        map.emplace(std::move(key), value);
        return value;
    }

    Map texts_, times_;
};

// The entry of a line by Python's own re: for a pattern of the caller's, or a line the fast matcher
// leaves to it.
Entry entry_by_re(py::handle compiled, py::handle line) {
    py::list found = compiled.attr("findall")(line);
    const Names& k = names();
    if (found.empty()) return {py::reinterpret_borrow<py::object>(k.dash), py::reinterpret_borrow<py::object>(k.dash), py::float_(0.0)};
    py::object groups = found[0];
    py::object revision = groups[py::int_(0)], author = groups[py::int_(1)], time = groups[py::int_(2)];
    return {author.attr("strip")(), revision.attr("strip")(), steal(PyNumber_Float(time.ptr()))};
}

// Reads every output line with `pattern` (a text or a compiled pattern): the two patterns above by the
// fast matcher, any other by re.
std::vector<Entry> parse(const py::list& lines, py::handle pattern) {
    blame_line::Column column_value{};
    const blame_line::Column* column = nullptr;
    py::object compiled = py::reinterpret_borrow<py::object>(pattern);
    if (PyUnicode_Check(pattern.ptr())) {
        const std::string text = common::to_utf8(pattern);
        if (text == kPatternAuthor) column = &(column_value = blame_line::Column::author);
        else if (text == kPatternEmail) column = &(column_value = blame_line::Column::email);
        compiled = common::regex(text);
    }

    const Names& k = names();
    const py::object dash = py::reinterpret_borrow<py::object>(k.dash), zero = py::float_(0.0);
    Texts texts;
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(PyList_GET_SIZE(lines.ptr())));
    for (py::handle line : lines) {
        if (column && PyUnicode_Check(line.ptr())) {
            blame_line::Match m;
            const auto result = blame_line::match(line.ptr(), *column, m);
            if (result == blame_line::Result::matched) {
                entries.push_back({texts.stripped(line.ptr(), m.name), texts.stripped(line.ptr(), m.revision),
                                   texts.seconds(line.ptr(), m.time)});
                continue;
            }
            if (result == blame_line::Result::unmatched) {
                entries.push_back({dash, dash, zero});
                continue;
            }
        }
        entries.push_back(entry_by_re(compiled, line));
    }
    return entries;
}

// Runs one blame command in `working_path` and reads its lines.
std::vector<Entry> run_blame(py::handle self, py::handle cmd, py::object working_path, py::handle pattern,
                             py::object interval) {
    Run run(self);
    for (py::handle token : cmd) run.cmd.word(common::to_utf8(token));  // tokens as the caller quoted them
    run.cwd = std::move(working_path);
    run.interval = std::move(interval);
    run.universal_newlines_off = true;
    run.literal_paths = true;  // the blamed file
    return parse(run_lines(self, std::move(run)), pattern);
}

py::list base_blame(py::object self, py::object cmd, py::object working_path, py::object pattern,
                    py::object interval) {
    const Names& k = names();
    py::list out;
    for (const Entry& e : run_blame(self, cmd, working_path, pattern, interval)) {
        py::object d = steal(PyDict_New());
        if (PyDict_SetItem(d.ptr(), k.author, e.author.ptr()) || PyDict_SetItem(d.ptr(), k.revision, e.revision.ptr()) ||
            PyDict_SetItem(d.ptr(), k.timestamp, e.timestamp.ptr()) || PyList_Append(out.ptr(), d.ptr()))
            throw py::error_already_set();
    }
    return out;
}

// The function object of this module's _base_blame, to tell it from a host's override.
PyObject* g_own_base_blame = nullptr;

// _base_blame through the object; when it is this module's own, without the maps in between.
std::vector<Entry> blame_entries(py::handle self, py::handle cmd, py::object working_path, py::str pattern,
                                 py::object interval) {
    py::object method = self.attr("_base_blame");
    if (PyMethod_Check(method.ptr()) && PyMethod_GET_SELF(method.ptr()) == self.ptr() &&
        PyMethod_GET_FUNCTION(method.ptr()) == g_own_base_blame)
        return run_blame(self, cmd, std::move(working_path), pattern, std::move(interval));

    const Names& k = names();
    std::vector<Entry> entries;
    for (py::handle item : method(cmd, working_path, pattern, interval)) {
        py::object entry = py::reinterpret_borrow<py::object>(item);
        entries.push_back({entry[py::handle(k.author)], entry[py::handle(k.revision)], entry[py::handle(k.timestamp)]});
    }
    return entries;
}

py::list blame(py::object self, py::object path, py::object revision, py::object ignore_whitespace,
               py::object include_externals, py::object include_email, py::object interval) {
    if (!py::bool_(revision)) revision = py::str("HEAD");
    common::Command command = git_command(self);
    command.words({"git", "blame", "-l", "-t"});
    command.word("--root");  // root commits get their full id instead of "^" and a truncated one
    if (ignore_whitespace.ptr() == Py_True) command.word("-w");
    command.arg(Rev(revision)).word("--").arg(Path(path));
    py::list cmd = command.to_list();

    // With externals the client runs in the file's own directory, so a file inside a submodule is
    // blamed in the submodule's repository.
    py::object working_path = include_externals.ptr() == Py_True
                                  ? directory_inside(self, os_path().attr("dirname")(path), path)
                                  : working_dir(self);

    const std::vector<Entry> authors = blame_entries(self, cmd, working_path, kPatternAuthor, interval);
    std::vector<Entry> emails;
    const bool with_email = py::bool_(include_email);
    if (with_email) {
        cmd.attr("insert")(2, "-e");
        emails = blame_entries(self, cmd, working_path, kPatternEmail, interval);
    }

    // BlameInfo(author=..., email=..., revision=..., timestamp=...), one per pair of entries.
    const Names& k = names();
    py::object record = module().attr("BlameInfo");
    py::tuple kwnames = py::make_tuple(py::handle(k.author), py::handle(k.email), py::handle(k.revision),
                                       py::handle(k.timestamp));
    const size_t n = with_email ? std::min(authors.size(), emails.size()) : authors.size();
    py::list infos;
    for (size_t i = 0; i < n; ++i) {
        const Entry& a = authors[i];
        PyObject* args[5] = {nullptr, a.author.ptr(), with_email ? emails[i].author.ptr() : Py_None, a.revision.ptr(),
                             a.timestamp.ptr()};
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
    // The class holds the function wrapped as an instance method; a bound method carries the function.
    py::object own = cls.cls().attr("__dict__")["_base_blame"];
    if (PyInstanceMethod_Check(own.ptr())) own = py::reinterpret_borrow<py::object>(PyInstanceMethod_GET_FUNCTION(own.ptr()));
    g_own_base_blame = own.release().ptr();
}

}  // namespace dvcs
