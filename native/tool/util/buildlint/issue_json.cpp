#include "issue_json.hpp"


namespace buildlint {
namespace {

void hex4(std::string& out, unsigned v) {
    static const char digits[] = "0123456789abcdef";
    const char buf[6] = {'\\', 'u', digits[(v >> 12) & 0xF], digits[(v >> 8) & 0xF], digits[(v >> 4) & 0xF], digits[v & 0xF]};
    out.append(buf, 6);
}

// A JSON string with ensure_ascii: printable ASCII as is, the short escapes, everything else \uXXXX
// (a code point past U+FFFF as its surrogate pair).
void quoted(std::string& out, std::string_view s) {
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        // A run of characters written as they are, in one append.
        size_t run = i;
        while (run < n && p[run] >= 0x20 && p[run] <= 0x7E && p[run] != '"' && p[run] != '\\') ++run;
        if (run > i) {
            out.append(s, i, run - i);
            i = run;
            continue;
        }
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                default:
                    if (c >= 0x20 && c <= 0x7E) out += static_cast<char>(c);
                    else hex4(out, c);
            }
            continue;
        }
        // Lenient decode: the bytes come from Python strs (surrogates included), never malformed.
        unsigned cp;
        size_t len;
        if (c >= 0xF0) cp = c & 0x07, len = 4;
        else if (c >= 0xE0) cp = c & 0x0F, len = 3;
        else cp = c & 0x1F, len = 2;
        for (size_t k = 1; k < len && i + k < n; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            hex4(out, 0xD800 | (cp >> 10));
            hex4(out, 0xDC00 | (cp & 0x3FF));
        } else {
            hex4(out, cp);
        }
    }
    out += '"';
}

}  // namespace

void IssueJson::add(std::string_view rule, std::string_view path, std::string_view line, std::string_view column,
                    std::string_view msg) {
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
}

std::string IssueJson::text() && {
    if (!count_) return "[]";
    out_ += "\n]";
    return std::move(out_);
}

}  // namespace buildlint
