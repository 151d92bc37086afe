// Compiler warnings in a build log: the lines that carry a "[-W...]" tag, the text around them and the
// parts of the warning pattern, without any Python.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace buildlint {

// "^(.+?):(\d+):(\d+):\s+warning:\s(.+?)$" as Python's `re` matches it on a str.
struct WarningMatch {
    std::string file, line, column, msg;  // line and column: the digit runs as written
};
enum class MatchResult { Matched, NoMatch, Unsure };  // Unsure: a non-ASCII character where \d may match
MatchResult match_warning(std::string_view text, WarningMatch& out);

// The capture of the first match of "\[-W(\S+)\]" in text.
std::optional<std::string_view> rule_name(std::string_view text);

// One log line with a tag candidate, in log order.
struct TaggedLine {
    std::string text;                 // the accepted warning text (up to three lines before, LF line ends)
    std::optional<std::string> rule;  // rule name of the tagged line itself
    std::string part;                 // text before the first "[-W<rule>]" (empty without a rule)
    MatchResult match = MatchResult::NoMatch;
    WarningMatch warning;
};

struct LogScan {
    bool succeeded = false;          // a line holds "**", "BUILD" and "SUCCEEDED"
    std::vector<TaggedLine> lines;   // lines whose warning text was accepted
};

// `log` is the whole build log as UTF-8 with its own line ends (LF, CR LF or CR).
LogScan scan_build_log(std::string_view log);

}  // namespace buildlint
