// The cloc command lines of the counts, as lists of tokens for the host runner's shell line. Each names
// /dev/null as cloc's options file, so the user's own (~/.config/cloc/options.txt) changes no count.
#pragma once

#include <pybind11/pybind11.h>

namespace linetally {
namespace py = pybind11;

// cloc <dir> --by-file --skip-uniqueness --json --quiet --read-binary-files --config=/dev/null --out=<report>
// (both counts write a <dir> beginning with "-" as "./<dir>")
py::list by_file_command(py::handle directory, py::handle report);
// cloc <dir> --skip-uniqueness --json --quiet --read-binary-files --config=/dev/null --out=<report>
py::list by_language_command(py::handle directory, py::handle report);
// cloc --diff <current> <last> --by-file --json --quiet --read-binary-files --skip-uniqueness
// --config=/dev/null --out=<report> <options...>; when a tree begins with "-" both trees move behind a
// final "--" instead.
py::list diff_command(py::handle current, py::handle last, py::handle report, const py::list& options);
// The directory as cloc writes it in its report keys: cloc drops one trailing "/" ("t//" gives
// "t//a.c").
py::object key_root(py::handle directory);
// The same for the tree of by_file_command and by_language_command, which cloc gets as "./-..." when
// it begins with "-".
py::object count_key_root(py::handle directory);
// `<option>"<names>"` when the names need no escaping inside double quotes, else option and the
// names quoted as one word.
py::str lang_filter_token(const char* option, py::handle languages);

}  // namespace linetally
