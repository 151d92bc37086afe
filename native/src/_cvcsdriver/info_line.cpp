/*
 * Splits one svn info line at its first ": " into a normalised key and a view of the value.
 */
#include "info_line.hpp"

namespace cvcs {

std::optional<InfoLine> read_info_line(std::string_view line) {
    const size_t sep = line.find(": ");
    if (line.empty() || sep == std::string_view::npos) return std::nullopt;
    InfoLine out;
    out.key.reserve(sep);
    for (char c : line.substr(0, sep)) {
        if (c == ' ') c = '_';
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        else if (static_cast<unsigned char>(c) >= 0x80) out.key_ascii = false;
        out.key += c;
    }
    out.value = line.substr(sep + 2);
    return out;
}

}  // namespace cvcs
