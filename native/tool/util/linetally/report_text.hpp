// The text of a cloc report as the records read it: strict UTF-8 check and the backslash folding.
// Pure C++: bytes in, bytes out.
#pragma once

#include <string>
#include <string_view>

namespace linetally {

// True when the bytes decode as strict UTF-8 (the rules of Python's "utf-8" codec: no overlong
// forms, no surrogates, nothing above U+10FFFF).
bool is_strict_utf8(std::string_view bytes);

// Every pair of backslashes becomes one "/" (left to right, pairs not overlapping), then every
// backslash left becomes "/": the JSON form of Windows paths turned into forward slashes. Works on
// UTF-8, where a backslash byte is always the character itself.
std::string fold_backslashes(std::string text);

// The number of bytes taken by the first `chars` code points of valid UTF-8 text (all of it when it
// is shorter): Python's slicing of a str, on its UTF-8 bytes.
size_t bytes_of_chars(std::string_view text, size_t chars);

// The number of code points of valid UTF-8 text.
size_t count_chars(std::string_view text);

}  // namespace linetally
