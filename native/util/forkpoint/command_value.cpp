/*
 * Decides whether a code-point string may be put into a shell command: it fails on a leading "-"
 * or "#", or on any character that is white space, a control or a shell metacharacter. An empty
 * value passes.
 */
#include "command_value.hpp"

namespace forkpoint {
namespace {

// Python's str.isspace over all of Unicode.
bool is_space(char32_t c) {
    // The same ranges Python's str.isspace accepts, including the Unicode separators.
    return (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x20) || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
           c == 0x3000;
}

// C0 controls, DEL and the C1 range 0x80 to 0x9F.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

bool is_shell_special(char32_t c) {
    switch (c) {
    case '"': case '\'': case '`': case '\\': case '$': case ';': case '&': case '|': case '<': case '>':
    case '(': case ')': case '{': case '}': case '[': case ']': case '*': case '?': case '!': case '~':
    case '^': case '%':
        return true;
    default:
        return false;
    }
}

}  // namespace

bool command_value_ok(std::u32string_view value) {
    // Guarded by empty() so front() is never read on an empty value; the loop then runs zero times
    // and returns true.
    if (!value.empty() && (value.front() == '-' || value.front() == '#')) return false;
    for (char32_t c : value)
        if (is_space(c) || is_control(c) || is_shell_special(c)) return false;
    return true;
}

}  // namespace forkpoint
