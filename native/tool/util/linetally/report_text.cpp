/*
 * Byte-level routines over report text: a strict UTF-8 check, backslash folding, and counting or
 * slicing code points of text already known to be valid. None of them touches Python objects,
 * which lets load_report run the first two with the GIL released.
 */
#include "report_text.hpp"

#include <cstdint>
#include <cstring>

namespace linetally {

bool is_strict_utf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        // Runs of ASCII are the bulk of a report: check eight bytes at a time.
        while (i + 8 <= n) {
            uint64_t chunk;
            std::memcpy(&chunk, s + i, 8);
            // A set high bit anywhere in the eight bytes sends the scan to the byte-by-byte path.
            // memcpy avoids an unaligned 64-bit read.
            if (chunk & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        // The second byte's range narrows by lead byte. For example, E0 demands A0..BF, so E0 80
        // 80, an overlong NUL, fails.
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;        // overlong
            else if (c == 0xED) hi = 0x9F;   // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;        // overlong
            else if (c == 0xF4) hi = 0x8F;   // above U+10FFFF
        } else {
            // This rejects C0, C1, F5 to FF and stray continuation bytes used as a lead.
            return false;
        }
        // A sequence cut short by the end of the text is invalid.
        if (i + len > n) return false;
        if (s[i + 1] < lo || s[i + 1] > hi) return false;
        for (size_t k = 2; k < len; ++k)
            if ((s[i + k] & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

std::string fold_backslashes(std::string text) {
    size_t first = text.find('\\');
    if (first == std::string::npos) return text;
    size_t out = first;
    // Rewrites in place: out never passes i, so writes land behind reads. For example, the bytes
    // a\\\b become a//b: the pair gives one "/" and the single backslash another.
    for (size_t i = first; i < text.size();) {
        if (text[i] == '\\') {
            text[out++] = '/';
            i += (i + 1 < text.size() && text[i + 1] == '\\') ? 2 : 1;
        } else {
            text[out++] = text[i++];
        }
    }
    text.resize(out);
    return text;
}

size_t bytes_of_chars(std::string_view text, size_t chars) {
    size_t i = 0;
    while (i < text.size() && chars > 0) {
        // Steps over one lead byte and its continuation bytes. For example, "éx" with chars=1
        // gives 2.
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        --chars;
    }
    return i;
}

size_t count_chars(std::string_view text) {
    size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace linetally
