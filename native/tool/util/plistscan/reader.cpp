#include "reader.hpp"

#include "../../../common/host_file.hpp"
#include "../../../common/py_args.hpp"
#include "../../../common/pyclass.hpp"
#include "../../../common/text.hpp"
#include "log_scan.hpp"
#include "plist_load.hpp"

#include <optional>
#include <unordered_map>
#include <vector>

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
    py::object text = common::read_host_file(analyze_log, "r");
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
    static PyObject* const k_workdir = common::interned("workdir");
    if (has(plist_dict, k_workdir)) base = item(plist_dict, k_workdir);
    py::object joined = path_mod.attr("join")(base, file_path);
    py::object real = path_mod.attr("realpath")(joined);
    return path_mod.attr("relpath")(real, source_dir);
}

bool uses_own_paths(py::handle self) {
    py::object func = py::getattr(self.attr(kPrivateName), "__func__", py::none());
    return func.is(own_relative_path());
}

// Relative paths of one report: the same "files" index gives the same path within one call, so each
// distinct index is resolved once; an override of the private method is called for every position.
class PathsOf {
public:
    PathsOf(py::object self, py::object source_dir, py::object root)
        : self_(std::move(self)), source_dir_(std::move(source_dir)), root_(std::move(root)) {
        method_ = self_.attr(kPrivateName);
        own_ = uses_own_paths(self_);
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

// An interned key, made once per call site (a static there) and kept for the life of the process.
PyObject* key_of(const char* text) { return common::interned(text); }

// The issue of one diagnostic from its events (at least one).
py::dict make_issue(py::handle rule, const std::vector<py::dict>& events) {
    static PyObject* const k_rule = key_of("rule");
    static PyObject* const k_path = key_of("path");
    static PyObject* const k_line = key_of("line");
    static PyObject* const k_column = key_of("column");
    static PyObject* const k_msg = key_of("msg");
    static PyObject* const k_tag = key_of("tag");
    static PyObject* const k_refs = key_of("refs");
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
    return issue;
}

py::dict make_event(py::object path, py::object line, py::object column, py::object msg, long tag) {
    static PyObject* const k_path = key_of("path");
    static PyObject* const k_line = key_of("line");
    static PyObject* const k_column = key_of("column");
    static PyObject* const k_msg = key_of("msg");
    static PyObject* const k_tag = key_of("tag");
    py::dict event;
    event[k_path] = std::move(path);
    event[k_line] = std::move(line);
    event[k_column] = std::move(column);
    event[k_msg] = std::move(msg);
    event[k_tag] = py::str(std::to_string(tag));
    return event;
}

// The walk over the host objects of the whole report, with every lookup as Python makes it (so a
// report of another shape fails with the host's own KeyError, IndexError or TypeError).
py::list walk_objects(py::object self, py::object plist_path, py::object root, py::object source_dir, py::object rules) {
    static PyObject* const k_location = key_of("location");
    static PyObject* const k_ranges = key_of("ranges");
    static PyObject* const k_file = key_of("file");
    static PyObject* const k_line = key_of("line");
    static PyObject* const k_col = key_of("col");
    static PyObject* const k_message = key_of("message");
    static PyObject* const k_type = key_of("type");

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
            py::object path = relative(item(position, k_file));
            py::object line = item(position, k_line);
            py::object column = item(position, k_col);
            events.push_back(make_event(path, line, column, item(step, k_message), tag++));
        }
        // A diagnostic without any placed event has nothing to report; the report's others still count.
        if (events.empty()) continue;
        issues.append(make_issue(rule, events));
    }
    return issues;
}

// The same walk straight over the native document, building host objects only for the values it
// copies (a report's control edges, ranges and executed lines are never built). It answers only for a
// report of the usual shape whose types are all in GENRES and whose paths go through this class's own
// helper; anything else (a missing key, another type, an unknown genre and its log lines) is left to
// walk_objects, before any side effect.
struct Bail {};

const plist::Node* field(const plist::Document& doc, const plist::Node& dict, std::string_view key, uint32_t* index = nullptr) {
    if (dict.kind != plist::Kind::Dict) throw Bail{};
    for (size_t i = dict.keys.size(); i-- > 0;) {  // the last assignment of a key is its value
        if (dict.keys[i] == key) {
            if (index) *index = dict.items[i];
            return &doc.nodes[dict.items[i]];
        }
    }
    return nullptr;
}

const plist::Node& need(const plist::Node* node, plist::Kind kind) {
    if (!node || node->kind != kind) throw Bail{};
    return *node;
}

std::optional<py::list> walk_document(const plist::Document& doc, py::object source_dir, py::object rules) {
    try {
        if (doc.root < 0) return std::nullopt;
        TreeBuilder values(doc);
        const plist::Node& root = doc.nodes[static_cast<size_t>(doc.root)];
        const plist::Node& diagnostics = need(field(doc, root, "diagnostics"), plist::Kind::Array);
        const plist::Node& files = need(field(doc, root, "files"), plist::Kind::Array);
        uint32_t workdir_index = 0;
        const bool has_workdir = field(doc, root, "workdir", &workdir_index) != nullptr;
        py::object path_mod = module().attr("os").attr("path");
        std::unordered_map<int64_t, py::object> paths;
        auto relative = [&](const plist::Node& file) -> py::object {
            const int64_t index = need(&file, plist::Kind::Int).integer;
            if (index < 0 || static_cast<uint64_t>(index) >= files.items.size()) throw Bail{};
            auto it = paths.find(index);
            if (it != paths.end()) return it->second;
            py::object base = has_workdir ? values.build(workdir_index) : py::str("");
            py::object joined = path_mod.attr("join")(base, values.build(files.items[static_cast<size_t>(index)]));
            py::object path = path_mod.attr("relpath")(path_mod.attr("realpath")(joined), source_dir);
            paths.emplace(index, path);
            return path;
        };

        py::object genres = module().attr("GENRES");
        const bool filtering = common::truthy(rules);
        py::list issues;
        std::vector<py::dict> events;
        for (uint32_t d : diagnostics.items) {
            const plist::Node& diagnostic = doc.nodes[d];
            uint32_t type_index = 0;
            if (!field(doc, diagnostic, "type", &type_index)) throw Bail{};
            py::object genre = values.build(type_index);
            if (!has(genres, genre.ptr())) throw Bail{};
            py::object rule = item(genres, genre);
            if (filtering && !has(rules, rule.ptr())) continue;

            const plist::Node& steps = need(field(doc, diagnostic, "path"), plist::Kind::Array);
            events.clear();
            long tag = 1;
            for (uint32_t s : steps.items) {
                const plist::Node& step = doc.nodes[s];
                const plist::Node* position = field(doc, step, "location");
                if (!position) {
                    const plist::Node* ranges = field(doc, step, "ranges");
                    if (!ranges) continue;
                    const plist::Node& first = need(ranges, plist::Kind::Array);
                    if (first.items.empty()) throw Bail{};
                    const plist::Node& range = need(&doc.nodes[first.items[0]], plist::Kind::Array);
                    if (range.items.empty()) throw Bail{};
                    position = &doc.nodes[range.items[0]];
                }
                uint32_t line = 0, col = 0, message = 0;
                const plist::Node* file = field(doc, *position, "file");
                if (!file || !field(doc, *position, "line", &line) || !field(doc, *position, "col", &col) ||
                    !field(doc, step, "message", &message))
                    throw Bail{};
                events.push_back(make_event(relative(*file), values.build(line), values.build(col), values.build(message), tag++));
            }
            if (events.empty()) continue;
            issues.append(make_issue(rule, events));
        }
        return issues;
    } catch (const Bail&) {
    } catch (const TreeBuilder::Unsure&) {
    } catch (const py::error_already_set& e) {
        // The walk over host objects meets the same failure in its own order. An interruption
        // (KeyboardInterrupt, SystemExit) is no such failure: a second walk would swallow it.
        if (!e.matches(PyExc_Exception)) throw;
    }
    return std::nullopt;
}

py::list parse_plist(py::object self, py::object plist_path, py::object source_dir, py::object rules) {
    LoadedReport report = read_report(plist_path, module().attr("load"));
    if (report.doc && uses_own_paths(self)) {
        if (std::optional<py::list> issues = walk_document(*report.doc, source_dir, rules)) return std::move(*issues);
    }
    return walk_objects(self, plist_path, root_of(report, module().attr("load")), source_dir, rules);
}

}  // namespace

void add_plist_parser(py::module_ m) {
    module() = m;
    py::options options;
    options.disable_function_signatures();  // the doc texts stand as they are
    // The system's own doc texts come first, as they are; the English after them says what a host
    // developer needs.
    common::PyClassBuilder cls(m, "PlistParser", py::module_::import("builtins").attr("object"),
                               "解析plist\n"
                               "\n"
                               "Reads the issues of clang static analyzer reports (plist files, XML or binary).\n"
                               "collect_plist_paths finds the reports an analysis log names; parse_plist turns one\n"
                               "report into issue maps. A reader keeps nothing between calls.");
    cls.signatures({{"collect_plist_paths", "(self, analyze_log)"},
                    {"parse_plist", "(self, plist_path, source_dir, rules)"}})
        .docs({{"collect_plist_paths",
                "从分析日志中提取plist结果文件\n"
                "\n"
                "The report paths of the analyzer command lines in the log analyze_log, in log order.\n"
                "\n"
                "A line counts when its blank-separated words, after at least one word (the compiler),\n"
                "end with '--analyze', one word (the source file), '-o' and a path ending in '.plist' (in\n"
                "any case), as in 'clang --analyze src/a.c -o out/a.plist'; that path is taken as it\n"
                "stands. Lines with other words between these or after the path (several sources, options\n"
                "after '--analyze') are not recognised."},
               {"parse_plist",
                "解析单个clang检查结果plist\n"
                ":return: issues\n"
                "\n"
                "The issues of the report plist_path, as maps in report order.\n"
                "\n"
                "Each issue is {'rule', 'path', 'line', 'column', 'msg'} of the diagnostic's last event,\n"
                "the rule named by GENRES (an unknown type stands for itself), path relative to\n"
                "source_dir; with several events also its 'tag' and 'refs', the earlier events as\n"
                "{'path', 'line', 'msg', 'tag'}. rules, when not empty, keeps only the issues of those\n"
                "rule names. Relative file names of the report are taken from its 'workdir' (else from\n"
                "the current directory)."}});
    cls.method("collect_plist_paths",
               [](py::object self, py::args args, py::kwargs kwargs) {
                   auto a = common::bind_arguments("PlistParser.collect_plist_paths", {"analyze_log"}, args, kwargs);
                   return collect_plist_paths(std::move(self), a[0]);
               })
        .method("parse_plist",
                [](py::object self, py::args args, py::kwargs kwargs) {
                    auto a = common::bind_arguments("PlistParser.parse_plist", {"plist_path", "source_dir", "rules"},
                                                    args, kwargs);
                    return parse_plist(std::move(self), a[0], a[1], a[2]);
                })
        // Under its mangled name, as the class's own code reaches it; its own name stays unmangled.
        .method(
            kPrivateName,
            [](py::object self, py::args args, py::kwargs kwargs) {
                auto a = common::bind_arguments("PlistParser.__get_relative_file_path",
                                                {"source_dir", "plist_dict", "file_index"}, args, kwargs);
                return relative_file_path(std::move(self), a[0], a[1], a[2]);
            },
            py::name("__get_relative_file_path"),
            "获取issue的相对路径\n"
            ":param plist_dict: 读取出来的plist内容,dict格式\n"
            ":param source_dir: 源码目录\n"
            ":param file_index: 文件路径编号(clang结果的plist中,path集中存在一个files列表中,issue的filepath以files的下标表示)\n"
            ":return: 返回issue的文件相对路径");
    // Looked up on the class, the method is its inner function, which is also the __func__ of the method
    // bound to an object of this class that does not override it.
    py::object own = cls.cls().attr(kPrivateName);
    own_relative_path() = py::getattr(own, "__func__", own);
    cls.finish();
}

}  // namespace plistscan
