// The three cloc reports the line counter reads, as plain structs. Pure C++: the text (valid UTF-8,
// backslashes folded) in, the fields the records use out. Views point into the text.
//
// Each reader throws Unsupported when the text is not in the strict subset of JsonCursor or when a
// read field is missing or is not of the plain kind (an integer count, a string language): the
// caller then takes Python's json and its exact values and errors.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "json_cursor.hpp"

namespace linetally {

// "header" and "SUM" are the report's own entries, not files or languages.
bool is_report_entry(std::string_view key);

// One file of a "--by-file" report.
struct FileCounts {
    std::string_view key;  // the path as cloc prints it
    int64_t code, comment, blank;
    std::string_view language;
};
// Keys are not checked for repeats: a caller whose records are keyed by a function of the key sees
// a repeat as fewer records than entries.
std::vector<FileCounts> read_by_file(std::string_view text);

// One language of a per-language report.
struct LanguageCounts {
    std::string_view key;  // the language name
    int64_t files, blank, comment, code;
};
std::vector<LanguageCounts> read_by_language(std::string_view text);

// Counts of one file in one section of a "--diff --by-file" report.
struct DiffCounts {
    int64_t code, blank, comment;
};
struct DiffReport {
    std::vector<std::pair<std::string_view, DiffCounts>> added;  // in report order
    std::unordered_map<std::string_view, DiffCounts> modified, removed;
};
DiffReport read_diff(std::string_view text);

}  // namespace linetally
