// The line records of the counts, built as Python maps with their keys in their fixed order.
#pragma once

#include <pybind11/pybind11.h>

namespace linetally {
namespace py = pybind11;

// LineFileRecord of one file (18 keys). Counts are the report's values as read; in a full scan the
// add counters repeat them and "change_type" is "add".
py::dict file_record(py::handle dir_path, py::handle code, py::handle comment, py::handle blank, py::handle total,
                     py::handle language, bool full_scan);
// LineFileRecord of a file only the last tree has: zeros but its del counters, "change_type" "del".
py::dict deleted_record(py::handle dir_path, py::handle del_code, py::handle del_blank, py::handle del_comment,
                        py::handle language);
// LanguageLineRecord (15 keys; 16 with "change_type" last in a full scan).
py::dict language_record(py::handle language, py::handle files, py::handle blank, py::handle comment,
                         py::handle code, py::handle total, bool full_scan);
// LineDiffRecord: the nine change counters in their order (mod, add, del of code, blank, comment).
py::dict diff_record(py::handle const (&counters)[9]);
// LineSummary keys after "file_num", in order: the 13 counted keys of a LineFileRecord.
extern const char* const kSummedKeys[13];
// The nine change counters, in their order.
extern const char* const kChangeKeys[9];

}  // namespace linetally
