#include "status_line.hpp"

#include "reader_text.hpp"

namespace cvcs {
namespace {

const char* state_of(char32_t c) {
    switch (c) {
    case 'A': return "add";
    case 'D': return "del";
    case 'M': return "mod";
    case '?': return "unversioned";
    case '!': return "missing";
    case 'C': return "conflict";
    case 'X': return "external";
    default: return nullptr;
    }
}

}  // namespace

bool read_status_line(std::string_view line, std::string_view working_path, StatusEntry& entry) {
    const std::string_view rest = text::lstrip(line);
    if (rest.empty()) return false;
    size_t i = 0;
    const char* state = state_of(text::next_code_point(rest, i));
    if (!state && text::code_point_at(line, 6) == 'C') state = "conflict";
    if (!state) return false;
    const std::string_view path = text::drop_code_points(line, 8);
    if (!working_path.empty() && text::starts_with(path, working_path))
        entry.path = text::relpath(path, working_path);
    else
        entry.path.assign(path);
    entry.state = state;
    return true;
}

}  // namespace cvcs
