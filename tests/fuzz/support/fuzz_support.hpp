// What every fuzz target shares: the embedded interpreter (started once, for targets that hold a reader
// against Python) and the failure report for a difference.
#pragma once

#include <pybind11/embed.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {
namespace py = pybind11;

// Starts the interpreter on first use; later calls are free. The GIL stays with the fuzzing thread.
void ensure_python();

// Aborts (a libFuzzer crash, so the input is saved) with both sides of a difference.
[[noreturn]] void differ(std::string_view what, const std::string& ours, const std::string& reference);

// The outcome of a Python call as a value to compare: ("ok", result) or (exception type name, str(e)).
template <typename F>
py::object outcome(F&& call) {
    try {
        return py::make_tuple("ok", call());
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        return py::make_tuple(py::str(e.type().attr("__name__")), py::str(e.value()));
    }
}

// The input cut at "\n" into lines without their terminator, as the runner hands them over.
std::vector<std::string_view> lines_of(const uint8_t* data, size_t size);

// A Python module of the repository by its dotted name (e.g. "tests.dvcsdriver.reference"): the
// reference a target holds its reader against. Imported once; the interpreter is started first.
py::module_ reference(const char* dotted_name);

// Bytes as the runner decodes a process's output: UTF-8, undecodable bytes as lone surrogates.
py::str decoded(std::string_view bytes);
// The runner's lines of the input: cut at "\n", "\r\n" and a lone "\r" (bytes.splitlines()), each
// decoded. With `whole_lines` the cut is at NUL bytes only, so lines may hold any line break, as a
// host's own runner might hand them over.
py::list text_lines(const uint8_t* data, size_t size, bool whole_lines = false);

// repr() of a Python object, for a difference report.
std::string repr(py::handle value);
// The reader's result and the reference's are equal values of equal types all the way down
// (tests/support/same_values.py); a difference aborts with both reprs.
void same(std::string_view what, py::handle ours, py::handle reference);
// A callable that makes the tuple (path, state): the record type a reader is given in a target.
py::object pair_maker();

}  // namespace fuzz
