#include "error_table.hpp"

namespace cvcs {
namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// svn's own warnings when the English locale a run asks for is not installed; the run itself works.
constexpr std::string_view kSvnLocaleWarnings[] = {
    "svn: warning: cannot set LC_CTYPE locale",
    "svn: warning: environment variable LC_ALL is ",
    "svn: warning: please check that your locale name is correct",
};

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

StderrLine classify_stderr_line(std::string_view line) {
    if (line.empty() || starts_with(line, "Skipping binary file")) return StderrLine::Ignore;
    if (line.find("warning: setlocale: LC_ALL: cannot change locale") != std::string_view::npos)
        return StderrLine::LocaleWarning;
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
