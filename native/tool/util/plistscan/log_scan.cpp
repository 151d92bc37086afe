/*
 * Finds the report paths named in an analysis log. Each line that contains "--analyze" is split at
 * Python white space, and its last token is kept when the tokens around it match the analyzer's
 * command-line shape. The returned views point into the caller's text.
 */
#include "log_scan.hpp"

#include "../../../common/utf8.hpp"

namespace plistscan {
namespace {

// Splits one line as Python's str.split() does.
void tokens_of(std::string_view line, std::vector<std::string_view>& out) {
    out.clear();
    size_t i = 0, start = std::string_view::npos;
    while (i < line.size()) {
        const size_t at = i;
        int32_t cp = common::utf8_next(line, i);
        if (cp < 0) {  // cannot happen on decoded text; keep the byte as part of a token
            cp = 0xFFFD;
            i = at + 1;
        }
        if (common::py_isspace(static_cast<uint32_t>(cp))) {
            if (start != std::string_view::npos) out.push_back(line.substr(start, at - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = at;
        }
    }
    // A token that runs to the end of the line is closed here.
    if (start != std::string_view::npos) out.push_back(line.substr(start));
}

// token.lower().endswith(".plist"): only ASCII letters lower-case into these, so the last six bytes
// decide.
bool ends_in_plist(std::string_view token) {
    // Fewer than six bytes cannot end in ".plist".
    if (token.size() < 6) return false;
    static const char want[] = ".plist";
    const std::string_view tail = token.substr(token.size() - 6);
    for (size_t i = 0; i < 6; ++i) {
        char c = tail[i];
        // Only ASCII capitals are folded, which is enough because every byte of ".plist" is ASCII.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != want[i]) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string_view> analyze_log_reports(std::string_view text) {
    std::vector<std::string_view> found, tokens;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        // start moves past the newline, so a final newline ends the loop without producing an
        // empty last line.
        start = end + 1;
        // A cheap substring test skips tokenising most lines.
        if (line.find("--analyze") == std::string_view::npos) continue;
        tokens_of(line, tokens);
        const size_t n = tokens.size();
        // Example: "clang --analyze a.c -o out/A.PLIST" gives five tokens, with "--analyze"
        // fourth-last and "-o" second-last, so "out/A.PLIST" is kept.
        if (n < 5 || tokens[n - 4] != "--analyze" || tokens[n - 2] != "-o" || !ends_in_plist(tokens[n - 1])) continue;
        found.push_back(tokens[n - 1]);
    }
    return found;
}

}  // namespace plistscan
