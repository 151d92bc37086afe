#include "source_lines.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace digest {
namespace {

inline bool is_cont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the UTF-8 sequence at p[0] (a byte >= 0x80), or 0 when it is not one Python accepts.
// Encoded surrogates (ED A0..BF) pass only when `surrogates` is set.
size_t sequence_length(const unsigned char* p, size_t avail, bool surrogates) {
    const unsigned char c = p[0];
    if (c >= 0xC2 && c <= 0xDF) return avail >= 2 && is_cont(p[1]) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (avail < 3 || !is_cont(p[1]) || !is_cont(p[2])) return 0;
        if (c == 0xE0 && p[1] < 0xA0) return 0;
        if (c == 0xED && p[1] >= 0xA0 && !surrogates) return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (avail < 4 || !is_cont(p[1]) || !is_cont(p[2]) || !is_cont(p[3])) return 0;
        if (c == 0xF0 && p[1] < 0x90) return 0;
        if (c == 0xF4 && p[1] >= 0x90) return 0;
        return 4;
    }
    return 0;
}

// Line boundaries below 0x80; \r is handled apart for \r\n.
inline bool is_ascii_boundary(unsigned char c) { return (c >= 0x0A && c <= 0x0C) || (c >= 0x1C && c <= 0x1E); }

// Bit i set when byte i of the 16 at p is below 0x20 or at least 0x80: the only bytes that can start
// a boundary or a multi-byte sequence.
inline unsigned special_mask(const unsigned char* p) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20))));
#else
    unsigned m = 0;
    for (int i = 0; i < 16; ++i)
        if (p[i] < 0x20 || p[i] >= 0x80) m |= 1u << i;
    return m;
#endif
}

}  // namespace

bool scan_lines(std::string_view text, bool validate, std::vector<LineSpan>& lines) {
    lines.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t start = 0;  // of the current line
    size_t next = 0;   // bytes before this are consumed

    // Handles the byte at i (a special one, i >= next); advances `next` past it.
    auto visit = [&](size_t i) -> bool {
        const unsigned char c = p[i];
        if (c < 0x80) {
            next = i + 1;
            if (c == '\r') {
                lines.push_back({start, i});
                if (i + 1 < n && p[i + 1] == '\n') next = i + 2;
                start = next;
            } else if (is_ascii_boundary(c)) {
                lines.push_back({start, i});
                start = next;
            }
            return true;
        }
        size_t len = sequence_length(p + i, n - i, !validate);
        if (len == 0) {
            if (validate) return false;
            len = 1;  // cannot happen in text we encoded ourselves; step over it
        }
        next = i + len;
        const bool boundary = (len == 2 && c == 0xC2 && p[i + 1] == 0x85) ||
                              (len == 3 && c == 0xE2 && p[i + 1] == 0x80 && (p[i + 2] == 0xA8 || p[i + 2] == 0xA9));
        if (boundary) {
            lines.push_back({start, i});
            start = next;
        }
        return true;
    };

    size_t block = 0;
    for (; block + 16 <= n; block += 16) {
        unsigned mask = special_mask(p + block);
        while (mask) {
            const size_t i = block + static_cast<size_t>(__builtin_ctz(mask));
            mask &= mask - 1;
            if (i < next) continue;  // inside a sequence or the \n of a \r\n already taken
            if (!visit(i)) return false;
        }
    }
    size_t i = block > next ? block : next;
    while (i < n) {
        if (p[i] < 0x20 || p[i] >= 0x80) {
            if (!visit(i)) return false;
            i = next;
        } else {
            ++i;
        }
    }
    if (start < n) lines.push_back({start, n});
    return true;
}

namespace {

// Byte length of the white-space character at p (Python's str.isspace), or 0.
size_t space_length(const unsigned char* p, size_t avail) {
    const unsigned char c = p[0];
    if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) ? 1 : 0;
    if (c == 0xC2 && avail >= 2) return p[1] == 0x85 || p[1] == 0xA0 ? 2 : 0;
    if (avail < 3) return 0;
    if (c == 0xE1) return p[1] == 0x9A && p[2] == 0x80 ? 3 : 0;
    if (c == 0xE2) {
        if (p[1] == 0x80) return p[2] <= 0x8A || p[2] == 0xA8 || p[2] == 0xA9 || p[2] == 0xAF ? 3 : 0;
        if (p[1] == 0x81) return p[2] == 0x9F ? 3 : 0;
        return 0;
    }
    if (c == 0xE3) return p[1] == 0x80 && p[2] == 0x80 ? 3 : 0;
    return 0;
}

// Byte length of the character at p, for stepping over non-space text.
size_t char_length(unsigned char c) {
    if (c < 0xC0) return 1;
    if (c < 0xE0) return 2;
    if (c < 0xF0) return 3;
    return 4;
}

}  // namespace

void split_words(std::string_view line, std::vector<std::string_view>& words) {
    words.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    const size_t n = line.size();
    size_t i = 0;
    while (i < n) {
        size_t sp;
        while (i < n && (sp = space_length(p + i, n - i)) > 0) i += sp;
        if (i >= n) break;
        const size_t begin = i;
        while (i < n && space_length(p + i, n - i) == 0) {
            const size_t step = char_length(p[i]);
            i = step > n - i ? n : i + step;
        }
        words.push_back(line.substr(begin, i - begin));
    }
}

bool has_surrogate(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while ((p = static_cast<const char*>(std::memchr(p, 0xED, static_cast<size_t>(end - p)))) != nullptr) {
        if (end - p >= 2 && static_cast<unsigned char>(p[1]) >= 0xA0) return true;
        ++p;
    }
    return false;
}

}  // namespace digest
