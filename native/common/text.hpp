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

std::string to_utf8(py::handle text);          // str -> bytes (surrogateescape); str() of non-text first
py::str from_utf8(std::string_view bytes);     // bytes -> str (surrogateescape)

bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);
bool contains(std::string_view s, std::string_view part);

// Python's str.strip() for the ASCII whitespace git prints.
std::string_view strip(std::string_view s);
// Split at every occurrence of sep (Python's str.split(sep)).
std::vector<std::string_view> split(std::string_view s, std::string_view sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
std::string replace_all(std::string s, std::string_view from, std::string_view to);

// A "parameter text counts as set when it is neither None nor empty".
bool is_set(py::handle value);

}  // namespace common
