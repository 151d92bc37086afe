/*
 * Builds the issue list as JSON text one object at a time, escaping each text field from its code
 * units. The buffer goes to the flush callback whenever it reaches kPiece bytes, and once more in
 * finish(). The count of objects added so far decides whether an object opens the array or follows
 * a comma, so every add() must come before finish().
 */
#include "issue_json.hpp"

#include <cstdint>

namespace buildlint {
namespace {

void hex4(std::string& out, unsigned v) {
    static const char digits[] = "0123456789abcdef";
    const char buf[6] = {'\\', 'u', digits[(v >> 12) & 0xF], digits[(v >> 8) & 0xF], digits[(v >> 4) & 0xF], digits[v & 0xF]};
    out.append(buf, 6);
}

// Printable ASCII, except the quote and the backslash, which need their short escapes.
bool plain(uint32_t c) { return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\'; }

// A JSON string with ensure_ascii: printable ASCII as is, the short escapes, everything else \uXXXX
// (a code point past U+FFFF as its surrogate pair, a lone surrogate as itself).
template <class Unit>
void quoted(std::string& out, const Unit* p, size_t n) {
    out += '"';
    for (size_t i = 0; i < n;) {
        // A run of characters written as they are, in one append.
        size_t run = i;
        while (run < n && plain(p[run])) ++run;
        // Every unit in the run is at most 0x7E, so narrowing a wider unit to char keeps its
        // value.
        if (run > i) {
            if constexpr (sizeof(Unit) == 1) {
                out.append(reinterpret_cast<const char*>(p + i), run - i);
            } else {
                const size_t at = out.size();
                out.resize(at + (run - i));
                for (size_t k = i; k < run; ++k) out[at + k - i] = static_cast<char>(p[k]);
            }
            i = run;
            continue;
        }
        uint32_t c = p[i++];
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                // For example, U+1F600 leaves 0xF600 after the subtraction, which gives the pair
                // 0xD83D (0xD800|0x3D) and 0xDE00 (0xDC00|0x200).
                if (c >= 0x10000) {
                    c -= 0x10000;
                    hex4(out, 0xD800 | (c >> 10));
                    hex4(out, 0xDC00 | (c & 0x3FF));
                } else {
                    hex4(out, c);
                }
        }
    }
    out += '"';
}

void quoted(std::string& out, Units s) {
    // A width other than 1 or 2 is read as 4-byte units.
    switch (s.width) {
        case 1: quoted(out, static_cast<const uint8_t*>(s.data), s.length); break;
        case 2: quoted(out, static_cast<const uint16_t*>(s.data), s.length); break;
        default: quoted(out, static_cast<const uint32_t*>(s.data), s.length); break;
    }
}

}  // namespace

void IssueJson::add(Units rule, Units path, std::string_view line, std::string_view column, Units msg) {
    out_ += count_++ ? ",\n {\n  \"rule\": " : "[\n {\n  \"rule\": ";
    quoted(out_, rule);
    out_ += ",\n  \"path\": ";
    quoted(out_, path);
    out_ += ",\n  \"line\": ";
    out_ += line;
    out_ += ",\n  \"column\": ";
    out_ += column;
    out_ += ",\n  \"msg\": ";
    quoted(out_, msg);
    out_ += "\n }";
    // Each piece may pass 1 MiB by at most one object.
    if (out_.size() >= kPiece) {
        flush_(out_);
        out_.clear();
    }
}

void IssueJson::finish() {
    // An empty list is written as "[]" with no line breaks, as json.dump writes it.
    out_ += count_ ? "\n]" : "[]";
    flush_(out_);
    out_.clear();
}

}  // namespace buildlint
