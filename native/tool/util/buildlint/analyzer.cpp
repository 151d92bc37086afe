#include "analyzer.hpp"

#include "../../../common/fd_io.hpp"
#include "../../../common/host_file.hpp"
#include "../../../common/module_context.hpp"
#include "../../../common/os_error.hpp"
#include "../../../common/put_back.hpp"
#include "../../../common/py_args.hpp"
#include "../../../common/pyclass.hpp"
#include "../../../common/text.hpp"
#include "../../../common/utf8.hpp"
#include "issue_json.hpp"
#include "python_match.hpp"
#include "rel_path.hpp"
#include "result_file.hpp"
#include "warning_scan.hpp"

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>

#include <sys/stat.h>
#include <unistd.h>

namespace buildlint {
namespace {

const char kBuildFailed[] = "编译失败,请确保编译命令在本地能够编译通过,请进入任务页面下载日志查看失败原因.";

// The module and the door for the host's CompileTaskError (checked at import); set once at import and
// never released, so nothing is freed after the interpreter is gone.
common::ModuleContext& context() {
    static auto* ctx = new common::ModuleContext();
    return *ctx;
}
py::module_ module() { return context().module(); }
common::HostError g_compile_task_error;

bool default_encoding_is_utf8() {
    py::object name = py::module_::import("locale").attr("getpreferredencoding")(false);
    return py::module_::import("codecs").attr("lookup")(name).attr("name").cast<std::string>() == "utf-8";
}

constexpr size_t kPiece = size_t{1} << 18;  // stays in the cache for the passes over it

// read(2) that retries an interrupted call; -1 with errno on failure.
ssize_t read_some(int fd, char* into, size_t size) {
    while (true) {
        const ssize_t n = ::read(fd, into, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

// Where a piece of UTF-8 may be cut: before a sequence that its last bytes leave incomplete.
size_t whole_characters(const char* p, size_t n) {
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        const unsigned char c = static_cast<unsigned char>(p[n - back]);
        if (c < 0x80) break;
        if ((c & 0xC0) == 0xC0) {
            const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            return back < need ? n - back : n;
        }
    }
    return n;
}

// First pass over the open log: whether all of it is strict UTF-8, so that the scan after it can act
// on each piece as it goes (a log that does not decode must fail before anything is logged). 0, or
// the errno of a failed read.
int log_is_utf8(int fd, bool& valid) {
    std::string buf(kPiece + 4, '\0');
    size_t carry = 0;
    valid = true;
    while (true) {
        const ssize_t n = read_some(fd, buf.data() + carry, kPiece);
        if (n < 0) return errno;
        if (n == 0) {
            valid = carry == 0;  // a file that ends inside a sequence
            return 0;
        }
        const size_t len = carry + static_cast<size_t>(n);
        const size_t cut = whole_characters(buf.data(), len);
        if (!common::utf8_valid(std::string_view(buf.data(), cut))) {
            valid = false;
            return 0;
        }
        carry = len - cut;
        std::memmove(buf.data(), buf.data() + cut, carry);
    }
}

// A digit run as a Python int.
py::object int_of(std::string_view digits) {
    PyObject* v;
    if (digits.size() <= 18) {
        long long n = 0;
        for (char c : digits) n = n * 10 + (c - '0');
        v = PyLong_FromLongLong(n);
    } else {
        // The whole run, leading zeros included: they count towards the host's limit on int texts.
        v = PyLong_FromString(std::string(digits).c_str(), nullptr, 10);
    }
    if (!v) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(v);
}

// An int's decimal text, as json writes it.
std::string_view int_text(PyObject* v, std::string& scratch) {
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(v, &overflow);
    if (n == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow) {
        scratch = common::to_utf8(py::str(py::handle(v)));
        return scratch;
    }
    scratch = std::to_string(n);
    return scratch;
}

Units units_of(PyObject* s) {
    return Units{static_cast<int>(PyUnicode_KIND(s)), PyUnicode_DATA(s), static_cast<size_t>(PyUnicode_GET_LENGTH(s))};
}

// f(arg) on the host's fast call path; the result is not used.
void call_one(const py::object& f, const py::object& arg) {
    PyObject* r = PyObject_CallOneArg(f.ptr(), arg.ptr());
    if (!r) throw py::error_already_set();
    Py_DECREF(r);
}

// The steps of the reading for each tagged line, in log order, and what they keep within one call.
class Analysis {
public:
    Analysis(py::str source_dir, py::object rules)
        : rules_(std::move(rules)), filtering_(common::truthy(rules_)),
          rel_paths_(module().attr("os").attr("path"), std::move(source_dir)) {
        py::object printer = module().attr("LogPrinter");
        info_ = printer.attr("info");
        debug_ = printer.attr("debug");
    }

    void take(TaggedLine& tagged);
    const py::list& issues() const { return issues_; }

private:
    py::object rules_;
    bool filtering_;
    py::object info_, debug_;
    RelPaths rel_paths_;
    // By reported file and by rule name; the keys live in `names` (stable places).
    std::deque<std::string> names_;
    std::unordered_map<std::string_view, py::object> resolved_;
    std::unordered_map<std::string_view, py::object> rule_names_;
    py::list issues_;
    std::string text_;
};

void Analysis::take(TaggedLine& tagged) {
    static PyObject* const k_rule = common::interned("rule");
    static PyObject* const k_path = common::interned("path");
    static PyObject* const k_line = common::interned("line");
    static PyObject* const k_column = common::interned("column");
    static PyObject* const k_msg = common::interned("msg");

    text_.assign(">> message_text: ");
    text_ += tagged.text;
    call_one(info_, common::from_utf8(text_));
    if (!tagged.has_rule) return;
    const std::string_view rule_text = tagged.view(tagged.rule);
    auto known_rule = rule_names_.find(rule_text);
    if (known_rule == rule_names_.end())
        known_rule = rule_names_.emplace(names_.emplace_back(rule_text), common::from_utf8(rule_text)).first;
    const py::object& rule = known_rule->second;
    if (filtering_) {
        const int member = PySequence_Contains(rules_.ptr(), rule.ptr());
        if (member < 0) throw py::error_already_set();
        if (!member) {
            debug_(common::py_format("filter rule(%s) not in rule_list.", py::make_tuple(rule)));
            return;
        }
    }
    if (tagged.part_len == 0) return;
    py::object line, column, msg;
    std::string file_text;
    std::string_view file;
    if (tagged.match == MatchResult::Matched) {
        file = tagged.view(tagged.warning.file);
        line = int_of(tagged.view(tagged.warning.line));
        column = int_of(tagged.view(tagged.warning.column));
        msg = common::from_utf8(tagged.view(tagged.warning.msg));
    } else if (tagged.match == MatchResult::Unsure) {
        // A digit group that may hold non-ASCII digits: Python's own pattern decides.
        py::object found = python_match_warning(tagged.part());
        if (found.is_none()) return;
        py::object int_type = py::module_::import("builtins").attr("int");
        file_text = common::to_utf8(found[py::int_(0)]);
        file = file_text;
        line = int_type(found[py::int_(1)]);
        column = int_type(found[py::int_(2)]);
        msg = found[py::int_(3)];
    } else {
        return;
    }
    auto where = resolved_.find(file);
    if (where == resolved_.end()) where = resolved_.emplace(names_.emplace_back(file), rel_paths_.of(file)).first;
    if (where->second.is_none()) return;

    py::dict issue;
    if (PyDict_SetItem(issue.ptr(), k_rule, rule.ptr()) < 0 || PyDict_SetItem(issue.ptr(), k_path, where->second.ptr()) < 0 ||
        PyDict_SetItem(issue.ptr(), k_line, line.ptr()) < 0 || PyDict_SetItem(issue.ptr(), k_column, column.ptr()) < 0 ||
        PyDict_SetItem(issue.ptr(), k_msg, msg.ptr()) < 0 || PyList_Append(issues_.ptr(), issue.ptr()) < 0)
        throw py::error_already_set();
}

// Scans a log the host has decoded, whole.
bool scan_text(const std::string& text, Analysis& analysis) {
    std::optional<LogScan> scan;
    {
        py::gil_scoped_release unlocked;
        scan = scan_build_log(text);
    }
    // Decoded text is always valid UTF-8.
    if (!scan) context().raise_builtin(PyExc_RuntimeError, "build log scan failed");
    for (TaggedLine& tagged : scan->lines) analysis.take(tagged);
    return scan->succeeded;
}

// Scans the log at `path` as the host's text mode would read it (strict, in the platform's encoding),
// handing each tagged line to the analysis; returns whether the build succeeded. A UTF-8 log in a
// regular file is read twice in pieces without the GIL: once to check that it decodes, then scanned,
// each piece's lines analysed before the next is read, so that nothing of the log piles up. Any
// other log goes through the host's own text read (which raises its own error).
bool scan_log_file(py::handle path, bool utf8, Analysis& analysis) {
    if (utf8) {
        py::object file = py::module_::import("io").attr("open")(path, "rb", py::arg("buffering") = 0);
        const int fd = file.attr("fileno")().cast<int>();
        struct stat st;
        int error = 0;
        bool valid = false;
        const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (!regular) {
            // A pipe or a device can be read only once: as the host's text mode reads it.
            py::module_ io = py::module_::import("io");
            py::object text;
            try {
                text = io.attr("TextIOWrapper")(io.attr("BufferedReader")(file)).attr("read")();
            } catch (...) {
                file.attr("close")();
                throw;
            }
            file.attr("close")();
            return scan_text(common::to_utf8(text), analysis);
        }
        {
            py::gil_scoped_release unlocked;
            error = log_is_utf8(fd, valid);
            if (!error && valid && ::lseek(fd, 0, SEEK_SET) != 0) error = errno;
        }
        if (error) {
            file.attr("close")();
            common::raise_os_error(error, path);
        }
        if (valid) {
            LogScanner scanner;
            bool done = false, scanned = true;
            try {
                while (!done && scanned) {
                    {
                        py::gil_scoped_release unlocked;
                        char* into = scanner.reserve(kPiece);
                        const ssize_t n = read_some(fd, into, kPiece);
                        if (n < 0) {
                            error = errno;
                            done = true;
                        } else if (n == 0) {
                            scanned = scanner.finish();
                            done = true;
                        } else {
                            scanned = scanner.commit(static_cast<size_t>(n));
                        }
                    }
                    for (TaggedLine& tagged : scanner.result().lines) analysis.take(tagged);
                    scanner.result().lines.clear();
                }
            } catch (...) {
                file.attr("close")();
                throw;
            }
            file.attr("close")();
            if (error) common::raise_os_error(error, path);
            if (scanned) return scanner.result().succeeded;
            // It decoded a moment ago: the log changed while it was read. The host's read tells.
            common::read_host_file(path, "r");
            context().raise_builtin(PyExc_RuntimeError, "build log changed while it was read");
        }
        file.attr("close")();
    }
    return scan_text(common::to_utf8(common::read_host_file(path, "r")), analysis);
}

// Writes the issues to the result file (result_file.hpp: never through what stands at its path). The
// text holds no line end that text mode would change on this platform; it is ASCII, the same bytes in
// any ASCII-based encoding, so with UTF-8 and LF it goes straight to the file, else through the host's
// text writer over the same descriptor (its encoding, its errors).
void write_result(py::handle result_path, const py::list& issues, bool utf8) {
    ResultFile result(py::reinterpret_borrow<py::object>(result_path));
    const bool direct = utf8 && module().attr("os").attr("linesep").cast<std::string>() == "\n";
    const int fd = result.fd();
    py::object out;
    if (!direct) out = py::module_::import("io").attr("open")(fd, "w", py::arg("closefd") = false);
    int error = 0;
    auto write = [&] {
        IssueJson json([&](std::string_view piece) {
            if (!direct) {
                out.attr("write")(common::from_utf8(piece));
                return;
            }
            py::gil_scoped_release unlocked;
            if (!error) error = common::write_all(fd, piece);
        });
        std::string line_text, column_text;
        for (py::handle issue : issues) {
            // The record's five values in their order; the maps are this call's own.
            PyObject* values[5];
            Py_ssize_t at = 0;
            PyObject* key;
            for (PyObject*& v : values) PyDict_Next(issue.ptr(), &at, &key, &v);
            json.add(units_of(values[0]), units_of(values[1]), int_text(values[2], line_text),
                     int_text(values[3], column_text), units_of(values[4]));
            if (error) break;
        }
        if (!error) json.finish();
    };
    // The text writer's close flushes it: its error is the write's own, unless one came first.
    if (direct) write();
    else common::with_put_back(context(), common::Scrub(), write, [&] { out.attr("close")(); });
    if (error) common::raise_os_error(error, result_path);
    result.commit();
}

py::object analyze_log_file(py::object /*self*/, py::object source_dir_in, py::object rules, py::object build_log_path) {
    py::str source_dir(source_dir_in);
    const bool utf8 = default_encoding_is_utf8();
    Analysis analysis(source_dir, rules);
    const bool succeeded = scan_log_file(build_log_path, utf8, analysis);
    const py::list& issues = analysis.issues();
    module().attr("LogPrinter").attr("info")(common::py_format("issues len: %s", py::make_tuple(py::len(issues))));
    if (!succeeded) context().raise_kw(g_compile_task_error, py::dict(py::arg("msg") = py::str(kBuildFailed)));

    // The result goes beside the log; a log path without ".log" gets ".json" added, so the log itself is
    // never overwritten.
    py::object log_path = module().attr("os").attr("fspath")(build_log_path);
    py::object result_path = log_path.attr("replace")(".log", ".json");
    if (common::truthy(result_path.attr("__eq__")(log_path))) result_path = log_path + py::str(".json");
    write_result(result_path, issues, utf8);
    return issues;
}

// The private helpers, for a host that calls them on their own.
py::object collect_warning_text(py::object /*self*/, py::object file_lines, py::object line_no, py::object line) {
    const std::string current = common::to_utf8(line);
    if (current.find("[-W") == std::string::npos || current.find(']') == std::string::npos) return py::none();
    std::string text = current;
    const Py_ssize_t index = line_no.cast<Py_ssize_t>();
    for (Py_ssize_t back = 0; back <= 3; ++back) {
        size_t colons = 0;
        for (char c : text) colons += c == ':';
        if (text.find("warning:") != std::string::npos && colons >= 4) return common::from_utf8(text);
        if (back == 3 || index - back - 1 < 0) break;
        text = common::to_utf8(py::reinterpret_borrow<py::object>(file_lines)[py::int_(index - back - 1)]) + text;
    }
    return py::none();
}

py::object get_rule_name(py::object /*self*/, py::object message) {
    std::string scratch;
    const std::optional<std::string_view> rule = rule_name(common::utf8_view(message, scratch));
    if (!rule) return py::none();
    return common::from_utf8(*rule);
}

py::object get_rel_path(py::object /*self*/, py::object source_dir, py::object path) {
    return host_rel_path(module().attr("os").attr("path"), source_dir, path);
}

}  // namespace

void add_build_log_analyzer(py::module_ m) {
    context().bind(m, "tool.util.buildlint");
    g_compile_task_error = context().error_kind("CompileTaskError");
    note_host_path_functions();
    py::options options;
    options.disable_function_signatures();
    common::PyClassBuilder cls(m, "BuildLogAnalyzer", py::module_::import("builtins").attr("object"),
                               "Reads the compiler warnings of a gcc or clang build log into issue maps.\n"
                               "\n"
                               "A reader keeps nothing between calls; see analyze_log_file.");
    cls.signatures({{"analyze_log_file", "(self, source_dir, rules, build_log_path)"}})
        .docs({{"analyze_log_file",
                "The '[-W<rule>]' warnings of the build log build_log_path, also written as JSON beside it.\n"
                "\n"
                "Returns {'rule', 'path', 'line', 'column', 'msg'} maps in log order, one per warning of the\n"
                "form '<file>:<line>:<column>: warning: <message> [-W<rule>]' (the tag may also stand on the\n"
                "next line) whose file lies below source_dir; path is relative to source_dir,\n"
                "and a relative file name in the log is taken from the current directory. rules, when not\n"
                "empty, keeps only those rule names (without '-W').\n"
                "\n"
                "The log must hold the success marker: a line with '**', 'BUILD' and 'SUCCEEDED' (as in\n"
                "'** BUILD SUCCEEDED **'); without one CompileTaskError is raised and nothing is written.\n"
                "The JSON goes to the log's path with every '.log' replaced by '.json' (build.log ->\n"
                "build.json; '.json' is added to a path without '.log'), written beside it and renamed over\n"
                "whatever stands there: a link there is replaced, never written through."}});
    cls.method("analyze_log_file",
               [](py::object self, py::args args, py::kwargs kwargs) {
                   auto a = common::bind_arguments("BuildLogAnalyzer.analyze_log_file",
                                                   {"source_dir", "rules", "build_log_path"}, args, kwargs);
                   return analyze_log_file(std::move(self), a[0], a[1], a[2]);
               })
        // Under their mangled names, as the class's own code reaches them; their own names stay unmangled.
        .method("_BuildLogAnalyzer__collect_warning_text", collect_warning_text, py::name("__collect_warning_text"),
                py::arg("file_lines"), py::arg("line_no"), py::arg("line"))
        .method("_BuildLogAnalyzer__get_rule_name", get_rule_name, py::name("__get_rule_name"), py::arg("message"))
        .method("_BuildLogAnalyzer__get_rel_path", get_rel_path, py::name("__get_rel_path"), py::arg("source_dir"),
                py::arg("path"));
    cls.finish();
}

}  // namespace buildlint
