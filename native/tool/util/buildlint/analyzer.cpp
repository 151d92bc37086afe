#include "analyzer.hpp"

#include "../../../common/host_file.hpp"
#include "../../../common/module_context.hpp"
#include "../../../common/os_error.hpp"
#include "../../../common/py_args.hpp"
#include "../../../common/pyclass.hpp"
#include "../../../common/text.hpp"
#include "../../../common/utf8.hpp"
#include "issue_json.hpp"
#include "warning_scan.hpp"

#include <cerrno>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include <unistd.h>

namespace buildlint {
namespace {

const char kWarningPattern[] = "^(.+?):(\\d+):(\\d+):\\s+warning:\\s(.+?)$";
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

// Scans the log at `path` as the host's text mode would read it (strict, in the platform's encoding).
// A UTF-8 log is read in pieces straight from the file without the GIL; a log in another encoding, or
// one that does not decode, goes through the host's own text read (which raises its own error).
LogScan scan_log_file(py::handle path, bool utf8) {
    if (utf8) {
        py::object file = py::module_::import("io").attr("open")(path, "rb", py::arg("buffering") = 0);
        const int fd = file.attr("fileno")().cast<int>();
        LogScanner scanner;
        bool valid = true;
        int error = 0;
        {
            py::gil_scoped_release unlocked;
            constexpr size_t kPiece = size_t{1} << 18;  // stays in the cache for the passes over it
            while (true) {
                char* into = scanner.reserve(kPiece);
                const ssize_t n = ::read(fd, into, kPiece);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    error = errno;
                    break;
                }
                if (n == 0) {
                    valid = scanner.finish();
                    break;
                }
                if (!scanner.commit(static_cast<size_t>(n))) {
                    valid = false;
                    break;
                }
            }
        }
        file.attr("close")();
        if (error) common::raise_os_error(error, path);
        if (valid) return std::move(scanner.result());
    }
    const std::string text = common::to_utf8(common::read_host_file(path, "r"));
    std::optional<LogScan> scan;
    {
        py::gil_scoped_release unlocked;
        scan = scan_build_log(text);
    }
    // Decoded text is always valid UTF-8.
    if (!scan) context().raise_builtin(PyExc_RuntimeError, "build log scan failed");
    return std::move(*scan);
}

py::object rel_path(py::handle source_dir, py::handle path) {
    py::object path_mod = module().attr("os").attr("path");
    py::object real = path_mod.attr("realpath")(path);
    if (!common::truthy(real.attr("startswith")(source_dir))) return py::none();
    return path_mod.attr("relpath")(real, source_dir);
}

// A digit run as a Python int, and its decimal text as json writes that int.
py::object int_of(std::string_view digits, std::string& text) {
    const size_t first = digits.find_first_not_of('0');
    text.assign(first == std::string_view::npos ? std::string_view("0") : digits.substr(first));
    PyObject* v;
    if (digits.size() <= 18) {
        long long n = 0;
        for (char c : text) n = n * 10 + (c - '0');
        v = PyLong_FromLongLong(n);
    } else {
        // The whole run, leading zeros included: they count towards the host's limit on int texts.
        v = PyLong_FromString(std::string(digits).c_str(), nullptr, 10);
    }
    if (!v) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(v);
}

// f(arg) on the host's fast call path; the result is not used.
void call_one(const py::object& f, const py::object& arg) {
    PyObject* r = PyObject_CallOneArg(f.ptr(), arg.ptr());
    if (!r) throw py::error_already_set();
    Py_DECREF(r);
}

// What one reported file resolves to, within one call.
struct Resolved {
    py::object path;   // relative path, or None
    std::string utf8;  // its text for the result file
};

py::object analyze_log_file(py::object /*self*/, py::object source_dir_in, py::object rules, py::object build_log_path) {
    static PyObject* const k_rule = common::interned("rule");
    static PyObject* const k_path = common::interned("path");
    static PyObject* const k_line = common::interned("line");
    static PyObject* const k_column = common::interned("column");
    static PyObject* const k_msg = common::interned("msg");

    py::str source_dir(source_dir_in);
    const bool utf8 = default_encoding_is_utf8();
    LogScan scan = scan_log_file(build_log_path, utf8);

    py::object printer = module().attr("LogPrinter");
    py::object info = printer.attr("info"), debug = printer.attr("debug");
    const bool filtering = common::truthy(rules);
    // By reported file and by rule name, within this call; the keys live in `names` (stable places).
    std::deque<std::string> names;
    std::unordered_map<std::string_view, Resolved> resolved;
    std::unordered_map<std::string_view, py::object> rule_names;
    py::list issues;
    IssueJson json_out(scan.lines.size());
    std::string line_text, column_text, msg_text, file_text;
    std::string text;
    for (TaggedLine& tagged : scan.lines) {
        text.assign(">> message_text: ");
        text += tagged.text;
        call_one(info, common::from_utf8(text));
        if (!tagged.has_rule) continue;
        const std::string_view rule_text = tagged.view(tagged.rule);
        auto known_rule = rule_names.find(rule_text);
        if (known_rule == rule_names.end())
            known_rule = rule_names.emplace(names.emplace_back(rule_text), common::from_utf8(rule_text)).first;
        const py::object& rule = known_rule->second;
        if (filtering) {
            const int member = PySequence_Contains(rules.ptr(), rule.ptr());
            if (member < 0) throw py::error_already_set();
            if (!member) {
                debug(common::py_format("filter rule(%s) not in rule_list.", py::make_tuple(rule)));
                continue;
            }
        }
        if (tagged.part_len == 0) continue;
        py::object line, column, msg;
        std::string_view file, msg_view;
        if (tagged.match == MatchResult::Matched) {
            file = tagged.view(tagged.warning.file);
            line = int_of(tagged.view(tagged.warning.line), line_text);
            column = int_of(tagged.view(tagged.warning.column), column_text);
            msg_view = tagged.view(tagged.warning.msg);
            msg = common::from_utf8(msg_view);
        } else if (tagged.match == MatchResult::Unsure) {
            // A digit group that may hold non-ASCII digits: Python's own pattern decides.
            py::object found = py::module_::import("re").attr("match")(kWarningPattern, common::from_utf8(tagged.part()));
            if (found.is_none()) continue;
            py::object int_type = py::module_::import("builtins").attr("int");
            file_text = common::to_utf8(found.attr("group")(1));
            file = file_text;
            line = int_type(found.attr("group")(2));
            column = int_type(found.attr("group")(3));
            msg = found.attr("group")(4);
            line_text = py::str(line).cast<std::string>();
            column_text = py::str(column).cast<std::string>();
            msg_text = common::to_utf8(msg);
            msg_view = msg_text;
        } else {
            continue;
        }
        auto where = resolved.find(file);
        if (where == resolved.end()) {
            Resolved r;
            r.path = rel_path(source_dir, common::from_utf8(file));
            if (!r.path.is_none()) r.utf8 = common::to_utf8(r.path);
            where = resolved.emplace(names.emplace_back(file), std::move(r)).first;
        }
        if (where->second.path.is_none()) continue;

        py::dict issue;
        if (PyDict_SetItem(issue.ptr(), k_rule, rule.ptr()) < 0 || PyDict_SetItem(issue.ptr(), k_path, where->second.path.ptr()) < 0 ||
            PyDict_SetItem(issue.ptr(), k_line, line.ptr()) < 0 || PyDict_SetItem(issue.ptr(), k_column, column.ptr()) < 0 ||
            PyDict_SetItem(issue.ptr(), k_msg, msg.ptr()) < 0 || PyList_Append(issues.ptr(), issue.ptr()) < 0)
            throw py::error_already_set();
        json_out.add(rule_text, where->second.utf8, line_text, column_text, msg_view);
    }
    info(common::py_format("issues len: %s", py::make_tuple(py::len(issues))));
    if (!scan.succeeded)
        context().raise_kw(g_compile_task_error, py::dict(py::arg("msg") = py::str(kBuildFailed)));

    // The result goes beside the log; a log path without ".log" gets ".json" added, so the log itself is
    // never overwritten.
    py::object log_path = module().attr("os").attr("fspath")(build_log_path);
    py::object result_path = log_path.attr("replace")(".log", ".json");
    if (common::truthy(result_path.attr("__eq__")(log_path))) result_path = log_path + py::str(".json");
    std::string json;
    {
        py::gil_scoped_release unlocked;
        json = std::move(json_out).text();
    }
    // Opened by the host (its errors, its truncation, its line ends: the text holds no line end that
    // text mode would change on this platform); the ASCII text is the same bytes in any ASCII-based
    // encoding, so it goes straight to the file.
    py::object out = py::module_::import("io").attr("open")(result_path, "w");
    try {
        if (utf8 && module().attr("os").attr("linesep").cast<std::string>() == "\n") {
            out.attr("flush")();
            const int fd = out.attr("fileno")().cast<int>();
            int error = 0;
            {
                py::gil_scoped_release unlocked;
                for (size_t done = 0; done < json.size();) {
                    const ssize_t n = ::write(fd, json.data() + done, json.size() - done);
                    if (n < 0 && errno == EINTR) continue;
                    if (n < 0) {
                        error = errno;
                        break;
                    }
                    done += static_cast<size_t>(n);
                }
            }
            if (error) common::raise_os_error(error, result_path);
        } else {
            out.attr("write")(common::from_utf8(json));
        }
    } catch (...) {
        out.attr("close")();
        throw;
    }
    out.attr("close")();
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

py::object get_rel_path(py::object /*self*/, py::object source_dir, py::object path) { return rel_path(source_dir, path); }

}  // namespace

void add_build_log_analyzer(py::module_ m) {
    context().bind(m, "tool.util.buildlint");
    g_compile_task_error = context().error_kind("CompileTaskError");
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
                "build.json; '.json' is added to a path without '.log'), replacing that file."}});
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
