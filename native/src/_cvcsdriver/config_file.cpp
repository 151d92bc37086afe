/*
 * Splits a configuration text into lines, classifies each as svn's parser would, and hands them in
 * order to a visitor. The other two functions are built on that walk: section_options folds one
 * section's Option and Continuation lines into name/value pairs, and merged_config checks how the
 * user's text opens before appending it to the machine's. The walk reuses one ConfigLine, so its
 * section and name carry forward to the lines that follow until another header or option replaces
 * them.
 */
#include "config_file.hpp"

#include <algorithm>

#include "../../common/text.hpp"

namespace cvcs {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// svn's blanks inside a line (its isspace without the line end).
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Strips blanks only; a line never holds '\n', and its '\r' is removed before this is called.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

void walk_config(std::string_view text, const std::function<void(const ConfigLine&)>& visit) {
    ConfigLine line;
    bool in_value = false;  // the line above set or continued an option
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        // next steps past the '\n' so raw keeps the line end; on a last line without one, end and
        // next are both text.size().
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        line.raw = text.substr(start, next - start);
        // The line as the parser sees it: no carriage returns, no byte-order mark before the first.
        std::string seen;
        seen.reserve(end - start);
        for (char c : text.substr(start, end - start))
            if (c != '\r') seen += c;
        // Only the text's first line can carry the byte-order mark.
        if (start == 0 && common::starts_with(seen, kBom)) seen.erase(0, kBom.size());
        const std::string_view rest = trimmed(seen);
        line.value.clear();
        if (rest.empty()) {
            line.kind = ConfigLine::Blank;
        } else if (is_blank(seen[0])) {
            line.kind = in_value ? ConfigLine::Continuation : ConfigLine::Invalid;
            line.value = rest;
        } else if (seen[0] == '#') {
            line.kind = ConfigLine::Comment;
        } else if (seen[0] == '[') {
            const size_t close = seen.find(']');
            line.kind = ConfigLine::Section;
            // A header without ']' takes the rest of the line, so "[Auth" gives the section
            // "auth".
            line.section = common::ascii_lower(seen.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            line.name.clear();
        } else if (const size_t mark = seen.find_first_of(":="); mark != std::string::npos) {
            line.kind = ConfigLine::Option;
            line.name = common::ascii_lower(trimmed(std::string_view(seen).substr(0, mark)));
            line.value = trimmed(std::string_view(seen).substr(mark + 1));
        } else {
            line.kind = ConfigLine::Invalid;
        }
        // A blank line, comment or header ends the value, so an indented line after it is Invalid.
        in_value = line.kind == ConfigLine::Option || line.kind == ConfigLine::Continuation;
        visit(line);
        start = next;
    }
}

std::vector<std::pair<std::string, std::string>> section_options(std::string_view text, std::string_view section) {
    std::vector<std::pair<std::string, std::string>> options;
    const std::string wanted = common::ascii_lower(section);
    walk_config(text, [&](const ConfigLine& line) {
        // Lines before any header have an empty section and match only a wanted section of "".
        if (line.section != wanted || (line.kind != ConfigLine::Option && line.kind != ConfigLine::Continuation)) return;
        auto found = std::find_if(options.begin(), options.end(), [&](const auto& o) { return o.first == line.name; });
        if (line.kind == ConfigLine::Option) {
            if (found == options.end()) options.emplace_back(line.name, line.value);
            else found->second = line.value;
        } else if (found != options.end()) {
            // Joining "a" and "b" gives "a b"; an empty first value takes the text without a
            // leading blank.
            if (!found->second.empty()) found->second += ' ';
            found->second += line.value;
        }
    });
    return options;
}

std::string merged_config(std::string_view system, std::string_view user) {
    if (system.empty()) return std::string(user);
    // The user's file must open with a section header (comments and blank lines aside) to be read on
    // its own; appended to the machine's, an option there would fall into the machine's last section.
    bool opens_with_section = true, seen_content = false;
    walk_config(user, [&](const ConfigLine& line) {
        // Only the first line that is neither blank nor comment decides.
        if (seen_content || line.kind == ConfigLine::Blank || line.kind == ConfigLine::Comment) return;
        seen_content = true;
        opens_with_section = line.kind == ConfigLine::Section;
    });
    if (!opens_with_section) return std::string(user);
    std::string merged(system);
    // system is non-empty here, so back() exists; the added line end keeps the user's first line
    // from joining the machine's last.
    if (merged.back() != '\n') merged += '\n';
    // Appended, the mark would no longer sit at the text's start, where walk_config strips it.
    if (common::starts_with(user, kBom)) user.remove_prefix(kBom.size());
    merged.append(user);
    return merged;
}

}  // namespace cvcs
