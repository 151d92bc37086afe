#include "git_path.hpp"

namespace common {
namespace {

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// Decodes the escapes between the quotes; false on an escape git never writes.
bool decode(std::string_view body, std::string& out) {
    out.reserve(body.size());
    for (size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == body.size()) return false;
        switch (c = body[i]) {
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'v': out += '\v'; break;
            case '"':
            case '\\': out += c; break;
            default:
                if (c < '0' || c > '3' || i + 2 >= body.size() || !is_octal(body[i + 1]) || !is_octal(body[i + 2]))
                    return false;
                out += static_cast<char>(((c - '0') << 6) | ((body[i + 1] - '0') << 3) | (body[i + 2] - '0'));
                i += 2;
        }
    }
    return true;
}

}  // namespace

size_t git_quoted_length(std::string_view text) {
    if (text.empty() || text[0] != '"') return 0;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '\\') ++i;
        else if (text[i] == '"') return i + 1;
    }
    return 0;
}

std::string git_unquote(std::string_view text) {
    if (text.size() < 2 || git_quoted_length(text) != text.size()) return std::string(text);
    std::string out;
    if (!decode(text.substr(1, text.size() - 2), out)) return std::string(text);
    return out;
}

}  // namespace common
