#include "svn_messages.hpp"

#include "error_table.hpp"

namespace cvcs {

bool says_url_missing(std::string_view text) {
    return text.find("svn: warning: W170000: ") != std::string_view::npos ||
           text.find("svn: E170000: ") != std::string_view::npos;
}

std::vector<std::string> unreachable_external_urls(std::string_view text) {
    std::vector<std::string> urls;
    if (text.find("svn: E205011: ") == std::string_view::npos) return urls;
    constexpr std::string_view kHead = "svn: warning: W170013: Unable to connect to a repository at URL '";
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        // The URL runs to the quote that ends the line (a quote inside it stays).
        if (line.substr(0, kHead.size()) == kHead && line.size() > kHead.size() + 1 && line.back() == '\'')
            urls.emplace_back(line.substr(kHead.size(), line.size() - kHead.size() - 1));
        start = end + 1;
    }
    return urls;
}

bool says_only_target_missing(std::string_view text) {
    constexpr long kTargetMissing = 160013;
    bool missing = false;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const long code = svn_error_code(text.substr(start, end - start));
        if (code >= 0 && code != kTargetMissing) return false;
        missing = missing || code == kTargetMissing;
        start = end + 1;
    }
    return missing;
}

}  // namespace cvcs
