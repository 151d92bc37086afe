// total_count and total_count_with_languages: one cloc run over a tree, its report as records.
#include <string>
#include <unordered_map>
#include <vector>

#include "cloc_report.hpp"
#include "command.hpp"
#include "gc_deferral.hpp"
#include "linetally.hpp"
#include "py_values.hpp"
#include "records.hpp"
#include "tree_path.hpp"

namespace linetally {
namespace {

// The same text for the same bytes: languages and directories repeat over thousands of files.
class TextCache {
public:
    // Returns a borrowed handle that stays valid while the cache lives. The keys are views into
    // the caller's bytes, so those bytes must outlive the cache; in files_from_entries they belong
    // to entries.
    py::handle get(std::string_view s) {
        // last_ is null before the first lookup, so the default last_key_ never counts as a hit.
        if (last_ && s == last_key_) return last_;  // files of one directory come together
        auto found = cache_.find(s);
        if (found == cache_.end()) found = cache_.emplace(s, text_of(s)).first;
        last_key_ = s;
        last_ = found->second;
        return last_;
    }

private:
    std::unordered_map<std::string_view, py::object> cache_;
    std::string_view last_key_;
    py::handle last_;
};

// int(code) + int(comment) + int(blank) of values as read.
py::object total_of(py::handle code, py::handle comment, py::handle blank) {
    // Each value goes through int() before adding, so values as read need not be ints already. For
    // example, code 10, comment 3 and blank 2 give 15.
    py::object sum = steal(PyNumber_Long(code.ptr()));
    sum = steal(PyNumber_Add(sum.ptr(), steal(PyNumber_Long(comment.ptr())).ptr()));
    return steal(PyNumber_Add(sum.ptr(), steal(PyNumber_Long(blank.ptr())).ptr()));
}

// cloc's "SUM" and "header" entries are neither files nor languages. The comparison uses Python
// equality, so keys of any type can be checked.
bool skipped_key(py::handle key) {
    static PyObject* sum = common::interned("SUM");
    static PyObject* header = common::interned("header");
    for (PyObject* name : {sum, header}) {
        const int eq = PyObject_RichCompareBool(key.ptr(), name, Py_EQ);
        if (eq < 0) throw py::error_already_set();
        if (eq) return true;
    }
    return false;
}

// Characters of the directory as cloc writes it in its keys.
Py_ssize_t root_chars(py::handle directory) { return py::len(count_key_root(directory)); }

py::object report_path(py::handle self, py::object cloc_file) {
    // A falsy cloc_file, such as None or an empty text, falls back to the task's _cloc_total_file.
    return common::truthy(cloc_file) ? cloc_file : py::object(self.attr("_cloc_total_file"));
}

// Builds the command, runs it and tells whether it left a report.
bool run_count(py::handle self, py::list cmd, py::handle report) {
    // add_lang_filter and run_cloc_cmd are called through self, so a host override of either is
    // what runs. The old report is removed first so that a run that writes none yields False
    // instead of stale counts.
    py::object final_cmd = self.attr("add_lang_filter")(cmd);
    remove_report(report);
    self.attr("run_cloc_cmd")(final_cmd);
    return common::truthy(module().attr("os").attr("path").attr("exists")(report));
}

// --- by file -----------------------------------------------------------------------------------

py::dict files_from_entries(const std::vector<FileCounts>& entries, Py_ssize_t root, bool full_scan) {
    static PyObject* business_names = common::interned("business_names");
    static PyObject* subscribers = common::interned("subscribers");
    GcDeferral untracked;  // outlives `result`: tracks every record again, also on an error
    // Three objects are held per entry: the record and its two lists.
    untracked.reserve(entries.size() * 3);
    // Sized once: growing a 100k-entry map step by step copies it about twenty times.
    py::dict result = py::reinterpret_steal<py::dict>(steal(_PyDict_NewPresized(static_cast<Py_ssize_t>(entries.size()))).release());
    TextCache languages, dirs;
    for (const FileCounts& e : entries) {
        std::string_view rel = cut_root(e.key, static_cast<size_t>(root));
        py::object code = int_of(e.code), comment = int_of(e.comment), blank = int_of(e.blank);
        py::object total = int_of(e.code + e.comment + e.blank);
        py::dict record =
            file_record(dirs.get(posix_dirname(rel)), code, comment, blank, total, languages.get(e.language), full_scan);
        untracked.hold(PyDict_GetItem(record.ptr(), business_names));
        untracked.hold(PyDict_GetItem(record.ptr(), subscribers));
        untracked.hold(record.ptr());
        // A repeated relative path overwrites the earlier record, which the size check below
        // detects.
        if (PyDict_SetItem(result.ptr(), text_of(rel).ptr(), record.ptr()) < 0) throw py::error_already_set();
    }
    // Two keys with one relative path: Python's json would keep the first key's place with the
    // last value, which the general path reproduces.
    if (static_cast<size_t>(PyDict_GET_SIZE(result.ptr())) != entries.size()) throw Unsupported{};
    return result;
}

// The general path, working from Python objects. It uses the module's os.path.dirname, so the
// host's path module decides dir_path.
py::dict files_from_report(py::handle report, Py_ssize_t root, bool full_scan) {
    py::dict result;
    py::object dirname = module().attr("os").attr("path").attr("dirname");
    for (py::handle item : report.attr("items")()) {
        py::object key = item[py::int_(0)], entry = item[py::int_(1)];
        if (skipped_key(key)) continue;
        // The slice key[root+1:] drops root characters plus one more. For example, with root 3 the
        // key "src/a/b.c" becomes "a/b.c", whose dirname is "a".
        py::object rel = steal(PySequence_GetSlice(key.ptr(), root + 1, PY_SSIZE_T_MAX));
        py::object dir = dirname(rel);
        py::object code = entry["code"], comment = entry["comment"], blank = entry["blank"];
        py::object total = total_of(code, comment, blank);
        result[rel] = file_record(dir, code, comment, blank, total, entry["language"], full_scan);
    }
    return result;
}

// If cloc leaves no report, the result is an empty dict. If the host overrides the reader, its
// parsed result goes through the general path. Otherwise the file is loaded once, the fast reader
// is tried, and on Unsupported the same text is JSON-parsed.
py::dict total_count(py::object self, py::object source_directory, py::object cloc_file) {
    py::object report = report_path(self, cloc_file);
    if (!run_count(self, by_file_command(source_directory, report), report)) return py::dict();
    // full_scan is the opposite of _incr_scan; only a full scan fills the add counters.
    const bool full_scan = !common::truthy(self.attr("_incr_scan"));
    const Py_ssize_t root = root_chars(source_directory);
    if (!own_reader(self)) return files_from_report(self.attr("read_cloc_result_json")(report), root, full_scan);
    const std::string text = load_report(report);
    // The fast path runs only when os.path is posixpath, because posix_dirname reproduces only
    // that module's dirname.
    if (posix_paths()) {
        std::vector<FileCounts> entries;
        bool fast = true;
        {
            py::gil_scoped_release nogil;
            try {
                // The reader runs without the GIL, so it works on the C++ text alone. Unsupported
                // means fall back to the general path; any other exception propagates.
                entries = read_by_file(text);
            } catch (const Unsupported&) {
                fast = false;
            }
        }
        if (fast) {
            try {
                // An Unsupported raised while building the records, such as for duplicate paths,
                // also falls back, and the partly built dict is discarded.
                return files_from_entries(entries, root, full_scan);
            } catch (const Unsupported&) {
            }
        }
    }
    // Both fallbacks parse the same loaded text, so the report file is read only once.
    return files_from_report(parse_report(text), root, full_scan);
}

// --- by language -------------------------------------------------------------------------------

py::dict languages_from_report(py::handle report, bool full_scan) {
    py::dict result;
    for (py::handle item : report.attr("items")()) {
        py::object key = item[py::int_(0)], entry = item[py::int_(1)];
        if (skipped_key(key)) continue;
        py::object files = entry["nFiles"], blank = entry["blank"], comment = entry["comment"], code = entry["code"];
        // The record's language is the report key itself, and the result is keyed by it.
        result[key] = language_record(key, files, blank, comment, code, total_of(code, comment, blank), full_scan);
    }
    return result;
}

py::dict total_count_with_languages(py::object self, py::object source_directory, py::object cloc_file) {
    py::object report = report_path(self, cloc_file);
    if (!run_count(self, by_language_command(source_directory, report), report)) return py::dict();
    const bool full_scan = !common::truthy(self.attr("_incr_scan"));
    if (!own_reader(self)) return languages_from_report(self.attr("read_cloc_result_json")(report), full_scan);
    const std::string text = load_report(report);
    std::vector<LanguageCounts> entries;
    try {
        // Unlike the by-file path, read_by_language runs here with the GIL held.
        entries = read_by_language(text);
    } catch (const Unsupported&) {
        return languages_from_report(parse_report(text), full_scan);
    }
    py::dict result;
    for (const LanguageCounts& e : entries) {
        py::object key = text_of(e.key);
        // Totals are code plus comment plus blank, summed as int64 before conversion.
        result[key] = language_record(key, int_of(e.files), int_of(e.blank), int_of(e.comment), int_of(e.code),
                                      int_of(e.code + e.comment + e.blank), full_scan);
    }
    return result;
}

}  // namespace

// Both methods take an optional cloc_file that defaults to None; report_path turns None into the
// task's _cloc_total_file.
void add_total_methods(common::PyClassBuilder& cls) {
    cls.method("total_count", &total_count, py::arg("source_directory"), py::arg("cloc_file") = py::none(),
               "Line records of every file of the tree, keyed by path relative to it.\n"
               "\n"
               "Each record holds the file's language, its code, comment, blank and total line counts and\n"
               "the change counters (add_*, mod_*, del_*_line_num; in a full scan every line counts as\n"
               "added and change_type is 'add'). cloc's report goes to cloc_file (default: the task\n"
               "directory's cloc_total_result.json).");
    cls.method("total_count_with_languages", &total_count_with_languages, py::arg("source_directory"),
               py::arg("cloc_file") = py::none(),
               "Line records of every language of the tree, keyed by cloc's language name.\n"
               "\n"
               "Each record holds file_num, the line counts and the change counters; cloc_file as for\n"
               "total_count.");
}

}  // namespace linetally
