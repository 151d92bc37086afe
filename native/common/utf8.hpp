// Strict UTF-8, as Python's "utf-8" codec reads it, for readers that work on raw bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace common {

// Decodes one code point at s[i] and advances i; returns -1 (i unchanged) for a byte sequence Python's
// strict decoder refuses there (overlong forms, surrogates, values past U+10FFFF, cut sequences).
int32_t utf8_next(std::string_view s, size_t& i);
// True when all of s decodes.
bool utf8_valid(std::string_view s);
// Appends the UTF-8 form of a code point (a surrogate is written as its three bytes).
void utf8_append(std::string& out, uint32_t cp);
// Python's str.isspace() / `\s` of a str pattern, for one code point.
bool py_isspace(uint32_t cp);

}  // namespace common
