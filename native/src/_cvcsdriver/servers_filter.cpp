#include "servers_filter.hpp"

#include <algorithm>

#include "../../common/text.hpp"

namespace cvcs {
namespace {

constexpr std::string_view kStorageOptions[] = {"store-passwords", "store-auth-creds",
                                                "store-plaintext-passwords"};
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// svn's blanks inside a line (its isspace without the line end).
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (is_blank(s.front()) || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (is_blank(s.back()) || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string without_storage_settings(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::string section;
    bool dropping = false;  // inside the value of an option that goes
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        const std::string_view raw = text.substr(start, end - start);
        // The line as svn's parser sees it: no carriage returns, no byte-order mark before the first.
        std::string line;
        line.reserve(raw.size());
        for (char c : raw)
            if (c != '\r') line += c;
        if (start == 0 && line.compare(0, kBom.size(), kBom) == 0) line.erase(0, kBom.size());
        const size_t indent = std::find_if_not(line.begin(), line.end(), is_blank) - line.begin();
        bool keep = true;
        if (indent > 0 || line.empty()) {
            // A continuation of the value above, or a blank line (which ends it).
            if (dropping && indent < line.size()) keep = false;
            else dropping = false;
        } else {
            dropping = false;
            if (line[0] == '[') {
                const size_t close = line.find(']');
                section = common::ascii_lower(
                    line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            } else if (line[0] != '#') {
                const size_t mark = line.find_first_of(":=");
                const std::string name = common::ascii_lower(trimmed(std::string_view(line).substr(0, mark)));
                if (mark != std::string::npos && section != "groups" &&
                    std::find(std::begin(kStorageOptions), std::end(kStorageOptions), name) !=
                        std::end(kStorageOptions)) {
                    keep = false;
                    dropping = true;
                }
            }
        }
        if (keep) out.append(text.substr(start, next - start));
        else if (next > end) out += '\n';
        start = next;
    }
    return out;
}

}  // namespace cvcs
