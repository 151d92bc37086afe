/*
 * Turns one git-quoted path back into raw bytes in one pass over the text between the outer
 * quotes, mapping each backslash escape to its byte; any malformed piece drops the partial result
 * and returns the input unchanged.
 */
#include "git_path.hpp"

namespace common {

std::string git_unquote(std::string_view path) {
    if (path.size() < 2 || path.front() != '"' || path.back() != '"') return std::string(path);
    std::string out;
    out.reserve(path.size());
    const std::string_view body = path.substr(1, path.size() - 2);
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        // A bare quote inside means the outer quotes do not enclose a single path.
        if (c == '"') return std::string(path);  // an unescaped quote: not one quoted path
        if (c != '\\') {
            out += c;
            continue;
        }
        // A trailing backslash has nothing left to escape.
        if (++i == body.size()) return std::string(path);
        const char e = body[i];
        switch (e) {
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'v': out += '\v'; break;
            case 'f': out += '\f'; break;
            case 'r': out += '\r'; break;
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            default: {
                // Three octal digits, one byte.
                if (i + 2 >= body.size()) return std::string(path);
                int value = 0;
                for (int k = 0; k < 3; ++k) {
                    const char d = body[i + k];
                    if (d < '0' || d > '7') return std::string(path);
                    value = value * 8 + (d - '0');
                }
                // For example "\377" reads as 255 and is kept; "\400" reads as 256 and is refused.
                if (value > 0xff) return std::string(path);
                out += static_cast<char>(value);
                // The loop's own ++i then steps past the third digit.
                i += 2;
            }
        }
    }
    return out;
}

}  // namespace common
