// Conversions between Python text and UTF-8 bytes that keep undecodable bytes intact.
//
// The runner decodes process output with "surrogateescape", so a path git prints in a foreign encoding
// arrives as lone surrogates. Every conversion here uses the same error handler, so such a path
// round-trips byte for byte into the next command line.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>
#include <vector>

namespace common {
namespace py = pybind11;

// str -> bytes (surrogateescape); str() of non-text first. Never fails on a str: a lone surrogate that
// surrogateescape cannot take (none comes from a process) is written as its own three bytes.
std::string to_utf8(py::handle text);
py::str from_utf8(std::string_view bytes);     // bytes -> str (surrogateescape)
// A path as the system calls take it: os.fsencode(path) (a str, bytes or os.PathLike), and back.
std::string fs_encode(py::handle path);
py::object fs_decode(std::string_view bytes);
// The UTF-8 bytes of a str without a copy when it is ASCII, else encoded into `scratch`; for parsers
// that walk many output lines.
std::string_view utf8_view(py::handle text, std::string& scratch);

bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);
bool contains(std::string_view s, std::string_view part);

// Python's str.strip() on the ASCII range.
std::string_view strip(std::string_view s);
// Python's text.strip() of a str; the same object when there is nothing to strip (the common case).
// Any other object gets its own strip().
py::object strip_text(py::handle text);
// Strips s (UTF-8) in place as above; false when the rest begins or ends with a non-ASCII character,
// which only Python can tell to be white space or not.
bool strip_ascii_ends(std::string_view& s);
// s with the ASCII capitals made small (names that a tool reads in any case: URL schemes and hosts,
// configuration sections).
std::string ascii_lower(std::string_view s);
// Split at every occurrence of sep (Python's str.split(sep)).
std::vector<std::string_view> split(std::string_view s, std::string_view sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
std::string replace_all(std::string s, std::string_view from, std::string_view to);
// Python's `fmt % args`.
py::str py_format(const char* fmt, py::tuple args);
// A new interned str, for keys and values used on every output line; callers keep it for the life of
// the process.
PyObject* interned(const char* text);

// A "parameter text counts as set when it is neither None nor empty".
bool is_set(py::handle value);
// Python's truth test (bool(value)).
bool truthy(py::handle value);
// Python's `\s` (and str.isspace) on one ASCII byte.
inline bool is_py_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1c && c <= 0x1f); }

}  // namespace common
