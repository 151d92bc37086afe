#include "error_table.hpp"

namespace cvcs {
namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// svn's own warnings when a locale named in the environment is not installed; the run itself works.
constexpr std::string_view kSvnLocaleWarnings[] = {
    "svn: warning: cannot set LC_CTYPE locale",
    "svn: warning: please check that your locale name is correct",
};

bool is_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// "svn: warning: environment variable <NAME> is <value>", whichever variable svn names (LANG, LC_ALL,
// LC_CTYPE, ...).
bool is_svn_variable_warning(std::string_view line) {
    constexpr std::string_view kHead = "svn: warning: environment variable ";
    if (!starts_with(line, kHead)) return false;
    size_t end = kHead.size();
    while (end < line.size() && is_name_char(line[end])) ++end;
    return end > kHead.size() && starts_with(line.substr(end), " is ");
}

// The shell's "warning: setlocale: LC_xxx: cannot change locale", whichever category it names.
bool is_shell_locale_warning(std::string_view line) {
    constexpr std::string_view kHead = "warning: setlocale: LC_";
    for (size_t pos = line.find(kHead); pos != std::string_view::npos; pos = line.find(kHead, pos + 1)) {
        size_t end = pos + kHead.size();
        while (end < line.size() && is_name_char(line[end])) ++end;
        if (starts_with(line.substr(end), ": cannot change locale")) return true;
    }
    return false;
}

// The table rows: the texts are regular expressions whose only special character is the final "."
// of the second row (any character but a line end).
constexpr std::string_view kBadGateway = "svn: E175002: Unexpected HTTP status 502 'Bad Gateway'";
constexpr std::string_view kNoCredentials = "svn: E215004: No more credentials or we tried too many times";

bool has_no_credentials(std::string_view text) {
    for (size_t pos = text.find(kNoCredentials); pos != std::string_view::npos;
         pos = text.find(kNoCredentials, pos + 1)) {
        const size_t next = pos + kNoCredentials.size();
        if (next < text.size() && text[next] != '\n') return true;
    }
    return false;
}

}  // namespace

long svn_error_code(std::string_view line) {
    constexpr std::string_view kHead = "svn: E";
    if (!starts_with(line, kHead) || line.size() < kHead.size() + 7 || line[kHead.size() + 6] != ':') return -1;
    long code = 0;
    for (char c : line.substr(kHead.size(), 6)) {
        if (c < '0' || c > '9') return -1;
        code = code * 10 + (c - '0');
    }
    return code;
}

bool is_svn_line(std::string_view line) { return starts_with(line, "svn: warning: ") || svn_error_code(line) >= 0; }

StderrLine classify_stderr_line(std::string_view line) {
    if (line.empty() || starts_with(line, "Skipping binary file")) return StderrLine::Ignore;
    if (is_shell_locale_warning(line) || is_svn_variable_warning(line)) return StderrLine::LocaleWarning;
    for (auto warning : kSvnLocaleWarnings)
        if (starts_with(line, warning)) return StderrLine::LocaleWarning;
    return StderrLine::Error;
}

const char* error_kind(std::string_view text) {
    if (text.find(kBadGateway) != std::string_view::npos) return "ScmNetworkError";
    if (has_no_credentials(text)) return "ScmAuthFailedError";
    return "ScmCommandError";
}

}  // namespace cvcs
