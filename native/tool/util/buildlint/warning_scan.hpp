// Compiler warnings in a build log: the lines that carry a "[-W...]" tag, the text around them and the
// parts of the warning pattern, without any Python.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace buildlint {

// A piece of a text: offset and length.
struct Span {
    size_t at = 0, len = 0;
    std::string_view of(std::string_view text) const { return text.substr(at, len); }
};

// "^(.+?):(\d+):(\d+):\s+warning:\s(.+?)$" as Python's `re` matches it on a str.
struct WarningMatch {
    Span file, line, column, msg;  // line and column: the digit runs as written
};
enum class MatchResult { Matched, NoMatch, Unsure };  // Unsure: a non-ASCII character where \d may match
MatchResult match_warning(std::string_view text, WarningMatch& out);

// The capture of the first match of "\[-W(\S+)\]" in text.
std::optional<std::string_view> rule_name(std::string_view text);

// One log line with a tag candidate, in log order. Everything is a piece of `text` (one allocation).
struct TaggedLine {
    std::string text;           // the accepted warning text (up to three lines before, LF line ends)
    bool has_rule = false;
    Span rule;                  // rule name of the tagged line itself
    size_t part_len = 0;        // text before the first "[-W<rule>]" (0 without a rule)
    MatchResult match = MatchResult::NoMatch;
    WarningMatch warning;       // pieces of the part, when it matched

    std::string_view view(Span s) const { return s.of(text); }
    std::string_view part() const { return std::string_view(text).substr(0, part_len); }
};

struct LogScan {
    bool succeeded = false;          // a line holds "**", "BUILD" and "SUCCEEDED"
    std::deque<TaggedLine> lines;    // lines whose warning text was accepted (no moves as it grows)
};

// Scans a build log fed in pieces of any size (UTF-8, with its own line ends: LF, CR LF or CR), keeping
// only the lines a warning may still need (up to three before the current one). The terminal's colour
// and erase sequences (ESC [ ... m, ESC [ ... K) and its operating system commands (ESC ] ... BEL or
// ESC \, gcc's links around option names) are taken out of each line before it is read.
class LogScanner {
public:
    // Takes the next bytes; false when the log is not valid UTF-8 (nothing more need be fed).
    bool feed(std::string_view bytes);
    // After the last piece; false when the log ends inside a UTF-8 sequence.
    bool finish();
    LogScan& result() { return scan_; }

    // A buffer the caller may read the next piece into directly: at least `size` bytes; then commit().
    char* reserve(size_t size);
    bool commit(size_t size);

private:
    bool process(size_t end);

    std::string buffer_;   // starts at a line start; [0, scanned_) is done and kept as context
    size_t scanned_ = 0;
    size_t filled_ = 0;
    LogScan scan_;
};

// The whole log at once.
std::optional<LogScan> scan_build_log(std::string_view log);

}  // namespace buildlint
