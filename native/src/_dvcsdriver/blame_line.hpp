// Reads one line of git's default blame output (full ids, raw times) the way the driver's two blame
// patterns read it under Python's `re`, without the cost of a regex engine per line:
//
//   author: ^[\^]?(\w+) .*?\s?\((.*?) (\d+) [\+|-]\d{4}\s+\d+\)\s.*$
//   email:  ^[\^]?(\w+) .*?\s?\(<(.*?)>\s+(\d+) [\+|-]\d{4}\s+\d+\)\s.*$
//
// \w, \d and \s are the Unicode classes; lazy groups take the first split that lets the rest match.
#pragma once

#include <Python.h>

namespace dvcs::blame_line {

enum class Column { author, email };

struct Span {
    Py_ssize_t begin = 0, end = 0;
};

// The three groups: commit id, name (or address) as matched, unstripped, and the time digits.
struct Match {
    Span revision, name, time;
};

enum class Result { matched, unmatched, unsupported };

// Matches the text `line` (a str). `unsupported` for a line holding a line break, where `.` and `$`
// have rules of their own: the caller then asks `re` itself.
Result match(PyObject* line, Column column, Match& m);

}  // namespace dvcs::blame_line
