#include "shell_quote.hpp"

#include <pybind11/pybind11.h>

#include <cctype>

#include "text.hpp"

namespace common {
namespace py = pybind11;

bool is_windows() {
    const std::string platform = py::module_::import("sys").attr("platform").cast<std::string>();
    return starts_with(platform, "win") || starts_with(platform, "Win");
}

std::string quote_posix(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    out += '"';
    for (char c : value) {
        if (c == '\\' || c == '"' || c == '$' || c == '`') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string quote_windows(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    out += '"';
    size_t backslashes = 0;
    for (char c : value) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2, '\\');
            out += "\\\"";
        } else {
            out.append(backslashes, '\\');
            out += c;
        }
        backslashes = 0;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string quote_word(std::string_view value) {
    return is_windows() ? quote_windows(value) : quote_posix(value);
}

std::string quote_path(std::string_view path) {
    if (is_windows()) return quote_windows(path);
    if (!contains(path, "$")) return quote_posix(path);
    return "'" + replace_all(std::string(path), "'", "'\\''") + "'";
}

std::string quote_shlex(std::string_view value) {
    if (value.empty()) return "''";
    bool safe = true;
    for (unsigned char c : value)
        if (!(std::isalnum(c) && c < 0x80) && std::string_view("@%+=:,./_-").find(static_cast<char>(c)) == std::string_view::npos)
            safe = false;
    if (safe) return std::string(value);
    return "'" + replace_all(std::string(value), "'", "'\\''") + "'";
}

}  // namespace common
