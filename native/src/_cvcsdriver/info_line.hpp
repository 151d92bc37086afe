// One line of `svn info`: "Key Words: value". Pure C++.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cvcs {

struct InfoLine {
    std::string key;         // blanks made "_", ASCII letters lower-cased ("Last Changed Date" -> last_changed_date)
    bool key_ascii = true;   // false: the key holds other characters, which only Python can lower-case
    std::string_view value;  // everything after the first ": ", further ": " included
};

// None for an empty line and for a line without ": " (e.g. the lines of a multi-line lock comment).
std::optional<InfoLine> read_info_line(std::string_view line);

}  // namespace cvcs
