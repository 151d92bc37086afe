// git's C-quoted paths (common::git_unquote): the name git quoted comes back byte for byte, and any
// printed text is read as the reference reads it (tests/dvcsdriver/reference.py).
#include <cstdio>
#include <cstring>

#include "common/git_path.hpp"
#include "common/text.hpp"
#include "fuzz_support.hpp"

namespace py = pybind11;

namespace {

// What git prints for a name with core.quotePath on (quote_c_style).
std::string git_quote(std::string_view name) {
    static const char* const letters = "\a\b\t\n\v\f\r";
    bool plain = true;
    for (unsigned char c : name) plain = plain && c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
    if (plain) return std::string(name);
    std::string out = "\"";
    for (unsigned char c : name) {
        if (c != 0 && std::strchr(letters, c)) {
            out += '\\';
            out += "abtnvfr"[std::strchr(letters, c) - letters];
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string quoted = git_quote(input);
    if (common::git_unquote(quoted) != input) fuzz::differ("unquoting a quoted name", common::git_unquote(quoted), std::string(input));

    static py::object reference = fuzz::reference("tests.dvcsdriver.reference").attr("git_unquote");
    fuzz::same("git_unquote", common::from_utf8(common::git_unquote(input)), reference(fuzz::decoded(input)));
    return 0;
}
