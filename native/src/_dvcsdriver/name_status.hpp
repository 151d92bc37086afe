// The reader of git's name-status listing ("M\tpath", "R100\told\tnew"): DiffPath records, in line
// order, with paths stripped and unquoted.
#pragma once

#include <pybind11/pybind11.h>

namespace dvcs {
namespace py = pybind11;

class NameStatusReader {
public:
    // record_type: the record each entry is built with, called as record_type(path, state).
    explicit NameStatusReader(py::object record_type);

    // Appends the entry of one output line to `files`; a line without one is dropped. Lines in git's
    // own layout are cut in C++; any other line is read with the driver's patterns, "^(\w)\s+(.*$)" and
    // "^(R)\d+\s+(.*?)\s+(.*$)", under Python's `re`. States: "add", "del", "mod", "rename" (the path
    // then a list [old, new]); other letters give no entry.
    void feed(py::handle line, py::list& files);

private:
    void by_pattern(py::handle line, py::list& files);
    void append(py::list& files, py::handle path, char letter);

    py::object record_type_;
    py::str add_, del_, mod_, rename_;
};

}  // namespace dvcs
