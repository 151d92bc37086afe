#include "utf8_encode.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace digest {
namespace {

inline char* put2(uint32_t c, char* out) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return out + 2;
}

inline char* put3(uint32_t c, char* out) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return out + 3;
}

// One code point of any width; null for a lone surrogate.
inline char* put(uint32_t c, char* out) {
    if (c < 0x80) {
        *out = static_cast<char>(c);
        return out + 1;
    }
    if (c < 0x800) return put2(c, out);
    if (c < 0x10000) {
        if ((c & 0xF800) == 0xD800) return nullptr;
        return put3(c, out);
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return out + 4;
}

}  // namespace

char* utf8_from_ucs1(const uint8_t* units, size_t n, char* out) {
    // Latin-1 text is mostly ASCII: eight bytes at a time while no high bit is set.
    size_t i = 0;
    while (i < n) {
        if (n - i >= 8) {
            uint64_t w;
            std::memcpy(&w, units + i, 8);
            if (!(w & 0x8080808080808080ull)) {
                std::memcpy(out, &w, 8);
                out += 8;
                i += 8;
                continue;
            }
        }
        const uint32_t c = units[i++];
        if (c < 0x80) {
            *out++ = static_cast<char>(c);
        } else {
            out = put2(c, out);
        }
    }
    return out;
}

char* utf8_from_ucs2(const uint16_t* units, size_t n, char* out) {
    size_t i = 0;
#if defined(__SSE2__)
    // ASCII runs eight units at a time, narrowed in one step; other units one by one until the next
    // block of eight (text in one script stays on the unit path without retesting every unit).
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    while (n - i >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)) == 0xFFFF) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
            out += 8;
            i += 8;
            continue;
        }
        for (const size_t end = i + 8; i < end; ++i)
            if (!(out = put(units[i], out))) return nullptr;
    }
#endif
    for (; i < n; ++i)
        if (!(out = put(units[i], out))) return nullptr;
    return out;
}

char* utf8_from_ucs4(const uint32_t* units, size_t n, char* out) {
    for (size_t i = 0; i < n; ++i)
        if (!(out = put(units[i], out))) return nullptr;
    return out;
}

}  // namespace digest
