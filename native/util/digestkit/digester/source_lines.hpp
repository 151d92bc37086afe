// Line and word splitting of decoded source text, with the host text type's rules.
//
// Pure C++: text in, spans out. The text is UTF-8; a file that only decodes as GBK arrives with its
// escaped bytes as lone surrogates in their three-byte form (ED B2 80 .. ED B3 BF).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace digest {

struct LineSpan {
    size_t begin;
    size_t end;
};

// Fills `lines` with str.splitlines() of the text (boundaries \n \r \r\n \v \f \x1c-\x1e U+0085
// U+2028 U+2029, none kept, no line after a final boundary). With `validate`, returns false as soon as
// the bytes are not strict UTF-8 (what Python's strict decoder refuses: overlong forms, encoded
// surrogates, code points past U+10FFFF, cut or stray sequences); then `lines` is incomplete.
bool scan_lines(std::string_view text, bool validate, std::vector<LineSpan>& lines);

// Python's str.split() without arguments over one line.
void split_words(std::string_view line, std::vector<std::string_view>& words);

// True when the text holds a lone surrogate in its three-byte form.
bool has_surrogate(std::string_view text);

}  // namespace digest
