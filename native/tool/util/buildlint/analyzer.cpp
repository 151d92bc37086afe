#include "analyzer.hpp"

#include "../../../common/host_error.hpp"
#include "../../../common/text.hpp"
#include "../../../common/utf8.hpp"
#include "issue_json.hpp"
#include "warning_scan.hpp"

#include <string>
#include <vector>

namespace buildlint {
namespace {

const char kWarningPattern[] = "^(.+?):(\\d+):(\\d+):\\s+warning:\\s(.+?)$";
const char kBuildFailed[] = "编译失败,请确保编译命令在本地能够编译通过,请进入任务页面下载日志查看失败原因.";

// Set once at import and never released: it must not be freed after the interpreter is gone.
py::module_& module() {
    static auto* m = new py::module_();
    return *m;
}

// Reads a file whole through the host, so a missing or unreadable one fails with the host's own error.
py::object read_file(py::handle path, const char* mode) {
    py::object file = py::module_::import("io").attr("open")(path, mode);
    py::object data;
    try {
        data = file.attr("read")();
    } catch (...) {
        file.attr("close")();
        throw;
    }
    file.attr("close")();
    return data;
}

bool default_encoding_is_utf8() {
    py::object name = py::module_::import("locale").attr("getpreferredencoding")(false);
    return py::module_::import("codecs").attr("lookup")(name).attr("name").cast<std::string>() == "utf-8";
}

// The log as UTF-8 bytes, decoded as the host's text mode would (strict, platform encoding). `keep`
// holds the storage the view points into.
std::string_view read_log(py::handle path, py::object& keep, std::string& owned) {
    if (default_encoding_is_utf8()) {
        keep = read_file(path, "rb");
        const std::string_view raw(PyBytes_AS_STRING(keep.ptr()), static_cast<size_t>(PyBytes_GET_SIZE(keep.ptr())));
        bool valid;
        {
            py::gil_scoped_release unlocked;
            valid = common::utf8_valid(raw);
        }
        if (valid) return raw;
    }
    // Another encoding, or bytes that do not decode: the host's text read (which raises its own error).
    py::object text = read_file(path, "r");
    owned = common::to_utf8(text);
    return owned;
}

py::object rel_path(py::handle source_dir, py::handle path) {
    py::object path_mod = module().attr("os").attr("path");
    py::object real = path_mod.attr("realpath")(path);
    if (!common::truthy(real.attr("startswith")(source_dir))) return py::none();
    return path_mod.attr("relpath")(real, source_dir);
}

py::object int_of(const std::string& digits) {
    PyObject* v = PyLong_FromString(digits.c_str(), nullptr, 10);
    if (!v) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(v);
}

py::object analyze_log_file(py::object /*self*/, py::object source_dir_in, py::object rules, py::object build_log_path) {
    static PyObject* const k_rule = common::interned("rule");
    static PyObject* const k_path = common::interned("path");
    static PyObject* const k_line = common::interned("line");
    static PyObject* const k_column = common::interned("column");
    static PyObject* const k_msg = common::interned("msg");

    py::str source_dir(source_dir_in);
    py::object keep;
    std::string owned;
    const std::string_view log = read_log(build_log_path, keep, owned);
    LogScan scan;
    {
        py::gil_scoped_release unlocked;
        scan = scan_build_log(log);
    }

    py::object printer = module().attr("LogPrinter");
    py::object info = printer.attr("info"), debug = printer.attr("debug");
    const bool filtering = common::truthy(rules);
    py::dict rel_paths;  // reported file -> relative path or None, within this call
    py::list issues;
    std::vector<IssueRecord> records;
    for (TaggedLine& tagged : scan.lines) {
        info(py::str(">> message_text: ") + common::from_utf8(tagged.text));
        if (!tagged.rule) continue;
        py::str rule = common::from_utf8(*tagged.rule);
        if (filtering) {
            const int member = PySequence_Contains(rules.ptr(), rule.ptr());
            if (member < 0) throw py::error_already_set();
            if (!member) {
                debug(common::py_format("filter rule(%s) not in rule_list.", py::make_tuple(rule)));
                continue;
            }
        }
        if (tagged.part.empty()) continue;
        py::object file, line, column, msg;
        if (tagged.match == MatchResult::Matched) {
            file = common::from_utf8(tagged.warning.file);
            line = int_of(tagged.warning.line);
            column = int_of(tagged.warning.column);
            msg = common::from_utf8(tagged.warning.msg);
        } else if (tagged.match == MatchResult::Unsure) {
            // A digit group that may hold non-ASCII digits: Python's own pattern decides.
            py::object found = py::module_::import("re").attr("match")(kWarningPattern, common::from_utf8(tagged.part));
            if (found.is_none()) continue;
            py::object int_type = py::module_::import("builtins").attr("int");
            file = found.attr("group")(1);
            line = int_type(found.attr("group")(2));
            column = int_type(found.attr("group")(3));
            msg = found.attr("group")(4);
        } else {
            continue;
        }
        PyObject* known = PyDict_GetItemWithError(rel_paths.ptr(), file.ptr());
        if (!known && PyErr_Occurred()) throw py::error_already_set();
        py::object rel = known ? py::reinterpret_borrow<py::object>(known) : rel_path(source_dir, file);
        if (!known) rel_paths[file] = rel;
        if (rel.is_none()) continue;

        py::dict issue;
        issue[k_rule] = rule;
        issue[k_path] = rel;
        issue[k_line] = line;
        issue[k_column] = column;
        issue[k_msg] = msg;
        issues.append(issue);
        IssueRecord record;
        record.rule = *tagged.rule;
        record.path = common::to_utf8(rel);
        record.line = py::str(line).cast<std::string>();
        record.column = py::str(column).cast<std::string>();
        record.msg = common::to_utf8(msg);
        records.push_back(std::move(record));
    }
    info(common::py_format("issues len: %s", py::make_tuple(py::len(issues))));
    if (!scan.succeeded)
        common::raise_exception(module().attr("CompileTaskError")(py::arg("msg") = py::str(kBuildFailed)));

    // The result goes beside the log; a log path without ".log" gets ".json" added, so the log itself is
    // never overwritten.
    py::object log_path = module().attr("os").attr("fspath")(build_log_path);
    py::object result_path = log_path.attr("replace")(".log", ".json");
    if (common::truthy(result_path.attr("__eq__")(log_path))) result_path = log_path + py::str(".json");
    std::string json;
    {
        py::gil_scoped_release unlocked;
        json = issues_json(records);
    }
    py::object out = py::module_::import("io").attr("open")(result_path, "w");
    try {
        out.attr("write")(common::from_utf8(json));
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
    module() = m;
    py::dict ns;
    ns["__module__"] = m.attr("__name__");
    ns["__qualname__"] = "BuildLogAnalyzer";
    ns["__doc__"] = py::none();
    py::object cls = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyType_Type))(
        "BuildLogAnalyzer", py::make_tuple(py::module_::import("builtins").attr("object")), ns);
    py::options options;
    options.disable_function_signatures();
    cls.attr("analyze_log_file") = py::cpp_function(analyze_log_file, py::name("analyze_log_file"), py::is_method(cls),
                                                    py::arg("source_dir"), py::arg("rules"), py::arg("build_log_path"));
    cls.attr("_BuildLogAnalyzer__collect_warning_text") =
        py::cpp_function(collect_warning_text, py::name("__collect_warning_text"), py::is_method(cls), py::arg("file_lines"),
                         py::arg("line_no"), py::arg("line"));
    cls.attr("_BuildLogAnalyzer__get_rule_name") =
        py::cpp_function(get_rule_name, py::name("__get_rule_name"), py::is_method(cls), py::arg("message"));
    cls.attr("_BuildLogAnalyzer__get_rel_path") = py::cpp_function(get_rel_path, py::name("__get_rel_path"), py::is_method(cls),
                                                                  py::arg("source_dir"), py::arg("path"));
    m.attr("BuildLogAnalyzer") = cls;
}

}  // namespace buildlint
