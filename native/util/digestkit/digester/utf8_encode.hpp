// Strict UTF-8 encoding of a str's code units, as Python's "utf-8" codec writes it.
//
// Pure C++: code units in, bytes out. Each writes at `out`, which has room for the worst case (2, 3
// or 4 bytes per unit of the 1-, 2- or 4-byte kind), and returns the end of what it wrote, or null at
// a lone surrogate (U+D800..U+DFFF), which the strict codec refuses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace digest {

char* utf8_from_ucs1(const uint8_t* units, size_t n, char* out);
char* utf8_from_ucs2(const uint16_t* units, size_t n, char* out);
char* utf8_from_ucs4(const uint32_t* units, size_t n, char* out);

}  // namespace digest
