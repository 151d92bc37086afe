#include "reader.hpp"

#include "../../../common/text.hpp"
#include "log_scan.hpp"
#include "plist_load.hpp"

namespace plistscan {
namespace {

const char kPrivateName[] = "_PlistParser__get_relative_file_path";

// Set once at import and never released: they must not be freed after the interpreter is gone.
py::module_& module() {
    static auto* m = new py::module_();
    return *m;
}
py::object& own_relative_path() {
    static auto* f = new py::object();
    return *f;
}

py::object log_printer() { return module().attr("LogPrinter"); }

py::object item(py::handle container, const char* key) {
    return py::reinterpret_borrow<py::object>(container)[py::str(key)];
}
py::object item(py::handle container, py::handle key) {
    return py::reinterpret_borrow<py::object>(container)[key];
}
bool has(py::handle container, PyObject* key) {
    const int r = PySequence_Contains(container.ptr(), key);
    if (r < 0) throw py::error_already_set();
    return r == 1;
}

py::list collect_plist_paths(py::object /*self*/, py::object analyze_log) {
    py::object log = py::module_::import("io").attr("open")(analyze_log);
    py::object text;
    try {
        text = log.attr("read")();
    } catch (...) {
        log.attr("close")();
        throw;
    }
    log.attr("close")();
    std::string scratch;
    const std::string_view bytes = common::utf8_view(text, scratch);
    py::list found;
    for (std::string_view path : analyze_log_reports(bytes)) found.append(common::from_utf8(path));
    return found;
}

py::object relative_file_path(py::object /*self*/, py::object source_dir, py::object plist_dict, py::object file_index) {
    py::object path_mod = module().attr("os").attr("path");
    py::object files = item(plist_dict, "files");
    py::object file_path = item(files, file_index);
    py::object base = py::str("");
    if (has(plist_dict, common::interned("workdir"))) base = item(plist_dict, "workdir");
    py::object joined = path_mod.attr("join")(base, file_path);
    py::object real = path_mod.attr("realpath")(joined);
    return path_mod.attr("relpath")(real, source_dir);
}

// Relative paths of one report: the same "files" index gives the same path within one call, so each
// distinct index is resolved once; an override of the private method is called for every position.
class PathsOf {
public:
    PathsOf(py::object self, py::object source_dir, py::object root)
        : self_(std::move(self)), source_dir_(std::move(source_dir)), root_(std::move(root)) {
        method_ = self_.attr(kPrivateName);
        py::object func = py::getattr(method_, "__func__", py::none());
        own_ = func.is(own_relative_path());
    }
    py::object operator()(py::handle file_index) {
        if (!own_ || !PyLong_CheckExact(file_index.ptr())) return method_(source_dir_, root_, file_index);
        PyObject* hit = PyDict_GetItemWithError(memo_.ptr(), file_index.ptr());
        if (hit) return py::reinterpret_borrow<py::object>(hit);
        if (PyErr_Occurred()) throw py::error_already_set();
        py::object path = relative_file_path(self_, source_dir_, root_, py::reinterpret_borrow<py::object>(file_index));
        memo_[file_index] = path;
        return path;
    }

private:
    py::object self_, source_dir_, root_, method_;
    bool own_ = false;
    py::dict memo_;
};

py::list parse_plist(py::object self, py::object plist_path, py::object source_dir, py::object rules) {
    static PyObject* const k_path = common::interned("path");
    static PyObject* const k_line = common::interned("line");
    static PyObject* const k_column = common::interned("column");
    static PyObject* const k_msg = common::interned("msg");
    static PyObject* const k_tag = common::interned("tag");
    static PyObject* const k_rule = common::interned("rule");
    static PyObject* const k_refs = common::interned("refs");
    static PyObject* const k_location = common::interned("location");
    static PyObject* const k_ranges = common::interned("ranges");
    static PyObject* const k_file = common::interned("file");
    static PyObject* const k_col = common::interned("col");
    static PyObject* const k_message = common::interned("message");
    static PyObject* const k_type = common::interned("type");

    py::object root = load_plist(plist_path, module().attr("load"));
    PathsOf relative(self, source_dir, root);
    py::list issues;
    std::vector<py::dict> events;
    for (py::handle diagnostic : item(root, "diagnostics")) {
        py::object genre = item(diagnostic, k_type);
        py::object genres = module().attr("GENRES");
        py::object rule;
        if (has(genres, genre.ptr())) {
            rule = item(genres, genre);
        } else {
            log_printer().attr("info")(common::py_format("Unknown genre: %r", py::make_tuple(genre)));
            py::object where = self.attr(kPrivateName)(source_dir, root, item(item(diagnostic, k_location), k_file));
            log_printer().attr("debug")(py::str(">>> path: ") + py::str(plist_path) + py::str(", ") + py::str(where));
            log_printer().attr("debug")(common::py_format(">>> item: %s", py::make_tuple(diagnostic)));
            rule = genre;
        }
        if (common::truthy(rules) && !has(rules, rule.ptr())) continue;

        events.clear();
        long tag = 1;
        for (py::handle step : item(diagnostic, "path")) {
            py::object position;
            if (has(step, k_location)) position = item(step, k_location);
            else if (has(step, k_ranges)) position = item(item(item(step, k_ranges), py::int_(0)), py::int_(0));
            else continue;
            py::dict event;
            event[k_path] = relative(item(position, k_file));
            event[k_line] = item(position, k_line);
            event[k_column] = item(position, k_col);
            event[k_msg] = item(step, k_message);
            event[k_tag] = py::str(std::to_string(tag++));
            events.push_back(std::move(event));
        }
        // A diagnostic without any placed event has nothing to report; the report's others still count.
        if (events.empty()) continue;

        const py::dict& last = events.back();
        py::dict issue;
        issue[k_rule] = rule;
        issue[k_path] = last[k_path];
        issue[k_line] = last[k_line];
        issue[k_column] = last[k_column];
        issue[k_msg] = last[k_msg];
        if (events.size() > 1) {
            issue[k_tag] = last[k_tag];
            py::list refs(events.size() - 1);
            for (size_t i = 0; i + 1 < events.size(); ++i) {
                py::dict ref;
                ref[k_path] = events[i][k_path];
                ref[k_line] = events[i][k_line];
                ref[k_msg] = events[i][k_msg];
                ref[k_tag] = events[i][k_tag];
                refs[i] = std::move(ref);
            }
            issue[k_refs] = refs;
        }
        issues.append(issue);
    }
    return issues;
}

}  // namespace

void add_plist_parser(py::module_ m) {
    module() = m;
    py::object object_type = py::module_::import("builtins").attr("object");
    py::dict ns;
    ns["__module__"] = m.attr("__name__");
    ns["__qualname__"] = "PlistParser";
    ns["__doc__"] = "解析plist";
    py::object cls = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyType_Type))("PlistParser", py::make_tuple(object_type), ns);

    py::options options;
    options.disable_function_signatures();
    cls.attr("collect_plist_paths") = py::cpp_function(collect_plist_paths, py::name("collect_plist_paths"), py::is_method(cls),
                                                       py::arg("analyze_log"), "从分析日志中提取plist结果文件");
    cls.attr("parse_plist") = py::cpp_function(parse_plist, py::name("parse_plist"), py::is_method(cls), py::arg("plist_path"),
                                               py::arg("source_dir"), py::arg("rules"), "解析单个clang检查结果plist\n:return: issues");
    py::cpp_function private_method(
        relative_file_path, py::name("__get_relative_file_path"), py::is_method(cls), py::arg("source_dir"), py::arg("plist_dict"),
        py::arg("file_index"),
        "获取issue的相对路径\n"
        ":param plist_dict: 读取出来的plist内容,dict格式\n"
        ":param source_dir: 源码目录\n"
        ":param file_index: 文件路径编号(clang结果的plist中,path集中存在一个files列表中,issue的filepath以files的下标表示)\n"
        ":return: 返回issue的文件相对路径");
    cls.attr(kPrivateName) = private_method;
    own_relative_path() = private_method;
    m.attr("PlistParser") = cls;
}

}  // namespace plistscan
