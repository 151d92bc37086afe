// diff_count: one cloc --diff run between the current and the last tree, its report as change
// records; files only the last tree has become deleted-file records.
#include <string>

#include "cloc_report.hpp"
#include "command.hpp"
#include "linetally.hpp"
#include "py_values.hpp"
#include "records.hpp"
#include "tree_path.hpp"

namespace linetally {
namespace {

// The two trees as the report names them.
struct Trees {
    // A key belongs to the current tree when it starts with this prefix, for example "src/" for a
    // current directory of "src/" or "src".
    py::str prefix;             // keys of the current tree begin with it
    // Slicing a key at current_chars + 1 skips the root and its "/": for the root "src" (3
    // characters), the key "src/a.c" is cut at 4 and gives "a.c".
    Py_ssize_t current_chars;   // key characters before a current-tree path (without the "/")
    Py_ssize_t last_chars;
    py::object last_result;     // total_count of the last tree
    py::object dirname;         // os.path.dirname

    // Takes the language from the last tree's total_count record for rel; a rel missing there
    // raises the Python lookup error.
    py::object deleted(py::handle rel, py::handle del_code, py::handle del_blank, py::handle del_comment) const {
        py::object language = last_result[rel]["language"];
        return deleted_record(dirname(rel), del_code, del_blank, del_comment, language);
    }
};

// Backslashes become "/" before the trailing "/" is dropped. Because the replacement keeps the
// length, current_chars, which is measured without it, still matches: "a\b\" gives "a/b/".
py::str current_prefix(py::handle directory) {
    return py::str(key_root(directory.attr("replace")("\\", "/"))) + py::str("/");
}

// Walks the keys of the Python-parsed "added" section in dict order. A current-tree key must also
// be present in "modified" and "removed", or indexing raises KeyError.
py::dict diff_from_report(py::handle report, const Trees& t) {
    py::dict result;
    py::object added = report["added"];
    for (py::handle key : added) {
        const bool current = common::truthy(key.attr("startswith")(t.prefix));
        py::object rel = steal(PySequence_GetSlice(key.ptr(), (current ? t.current_chars : t.last_chars) + 1,
                                                   PY_SSIZE_T_MAX));
        if (current) {
            py::object mod = report["modified"][key], rem = report["removed"][key], add = added[key];
            // The nine counters are grouped by field (code, blank, comment), and within each field
            // in the order modified, removed, added, which is the order diff_record receives them.
            py::object counters[9];
            const char* fields[3] = {"code", "blank", "comment"};
            // Crosswise: the current tree is cloc's first set, so its new lines are cloc's "removed".
            for (int f = 0; f < 3; ++f) {
                counters[3 * f] = int_of(mod[fields[f]]);
                counters[3 * f + 1] = int_of(rem[fields[f]]);
                counters[3 * f + 2] = int_of(add[fields[f]]);
            }
            // The handles borrow from counters, which stays alive until diff_record returns.
            py::handle handles[9];
            for (int i = 0; i < 9; ++i) handles[i] = counters[i];
            result[rel] = diff_record(handles);
        } else {
            py::object add = added[key];
            py::object code = int_of(add["code"]), blank = int_of(add["blank"]), comment = int_of(add["comment"]);
            result[rel] = t.deleted(rel, code, blank, comment);
        }
    }
    return result;
}

// The same walk over the plain report; Unsupported when a current-tree key is missing from a
// section (Python's path raises the exact KeyError).
py::dict diff_from_entries(const DiffReport& report, const Trees& t) {
    const std::string prefix = common::to_utf8(t.prefix);
    py::dict result;
    for (const auto& [key, add] : report.added) {
        if (common::starts_with(key, prefix)) {
            auto mod = report.modified.find(key), rem = report.removed.find(key);
            // Throwing drops the partly built result, and diff_count then rebuilds it from
            // Python's parse of the same text.
            if (mod == report.modified.end() || rem == report.removed.end()) throw Unsupported{};
            const DiffCounts& m = mod->second;
            const DiffCounts& r = rem->second;
            py::object counters[9] = {int_of(m.code),    int_of(r.code),    int_of(add.code),
                                      int_of(m.blank),   int_of(r.blank),   int_of(add.blank),
                                      int_of(m.comment), int_of(r.comment), int_of(add.comment)};
            py::handle handles[9];
            for (int i = 0; i < 9; ++i) handles[i] = counters[i];
            result[text_of(cut_root(key, static_cast<size_t>(t.current_chars)))] = diff_record(handles);
        } else {
            py::object rel = text_of(cut_root(key, static_cast<size_t>(t.last_chars)));
            result[rel] = t.deleted(rel, int_of(add.code), int_of(add.blank), int_of(add.comment));
        }
    }
    return result;
}

// Runs cloc after removing the old report, so a run that writes no report returns an empty dict
// instead of a stale result. total_count of the last tree is computed before that check, so it
// runs in either case.
py::dict diff_count(py::object self, py::object current_directory, py::object last_directory) {
    py::module_ m = module();
    py::object report = self.attr("_cloc_diff_file");
    py::object include = self.attr("_include_languages"), exclude = self.attr("_exclude_languages");
    py::list filters;
    if (common::truthy(include)) filters.append(lang_filter_token("--include-lang=", include));
    if (common::truthy(exclude)) filters.append(lang_filter_token("--exclude-lang=", exclude));
    py::list cmd = diff_command(current_directory, last_directory, report, filters);

    remove_report(report);
    py::object clock = m.attr("time").attr("time");
    py::object start = clock();
    self.attr("run_cloc_cmd")(cmd);
    py::object elapsed = clock() - start;
    log(common::Level::Debug, common::py_format("Run cloc tool: %s", py::make_tuple(elapsed)));

    py::object os_path = m.attr("os").attr("path");
    Trees t;
    t.last_result = self.attr("total_count")(
        last_directory, py::arg("cloc_file") = os_path.attr("join")(self.attr("_task_dir"), "last_cloc_total_result.json"));
    if (!common::truthy(os_path.attr("exists")(report))) return py::dict();
    t.prefix = current_prefix(current_directory);
    t.current_chars = py::len(key_root(current_directory));
    t.last_chars = py::len(key_root(last_directory));
    t.dirname = os_path.attr("dirname");

    // Without the module's own reader, the host's read_cloc_result_json parses the report.
    // Otherwise the plain reader is tried when posix_paths() holds, and any Unsupported from
    // read_diff or diff_from_entries falls through to parse_report.
    if (!own_reader(self)) return diff_from_report(self.attr("read_cloc_result_json")(report), t);
    const std::string text = load_report(report);
    if (posix_paths()) {
        try {
            DiffReport plain;
            {
                // The GIL is released only around read_diff, which touches no Python objects; it
                // is taken back before diff_from_entries builds records.
                py::gil_scoped_release nogil;
                plain = read_diff(text);
            }
            return diff_from_entries(plain, t);
        } catch (const Unsupported&) {
        }
    }
    return diff_from_report(parse_report(text), t);
}

}  // namespace

void add_diff_methods(common::PyClassBuilder& cls) {
    cls.method("diff_count", &diff_count, py::arg("current_directory"), py::arg("last_directory"),
               "Change records of the current tree against the last one, keyed by relative path.\n"
               "\n"
               "A file of the current tree gets its nine change counters (mod_, add_, del_ of code, blank\n"
               "and comment lines); a file only the last tree has gets a full line record with\n"
               "change_type 'del'. One cloc --diff run, plus a total_count of last_directory.");
}

}  // namespace linetally
