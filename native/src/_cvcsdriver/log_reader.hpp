// Reads the text of "svn log -v", one output line at a time, into plain entries. Plain C++.
//
// An entry is a separator line of dashes, a header "r<N> | <author> | <date> <+-hhmm> (<day>) | <n>
// line(s)", an optional "Changed paths:" block, a blank line and exactly the <n> message lines the
// header announces; the client closes the last entry with one more separator.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cvcs {

struct LogPath {
    std::string path;   // relative to the branch ("." for the branch itself)
    const char* state;  // "add", "del" or "mod"
};

struct LogEntry {
    std::string revision;  // the revision number's digits
    std::string author;    // any text, "(no author)" included
    std::string datetime;  // "YYYY-MM-DD HH:MM:SS" of the client's local time, offset cut off
    std::string message;   // the message lines without their blank ones, joined with nothing
    std::vector<LogPath> changed_paths;
};

// The fields of a header line; false when the line is none.
struct LogHeader {
    std::string_view revision, author, datetime;
    size_t lines = 0;
};
bool read_log_header(std::string_view line, LogHeader& header);

class LogReader {
public:
    // branch: the branch path of the driver's repository, e.g. "/trunk" or "/".
    explicit LogReader(std::string branch);
    void feed(std::string_view line);

    // True once a separator line came (the output was a log).
    bool started() const { return state_ != State::before; }
    // Closed entries, in output order; taken by the caller.
    std::vector<LogEntry>& entries() { return entries_; }

private:
    enum class State { before, start, header, paths, message, after, skip };
    void close();
    void changed_path(std::string_view line);

    std::string branch_;
    State state_ = State::before;
    LogEntry current_;
    size_t message_left_ = 0;
    bool keep_message_ = false;
    std::vector<LogEntry> entries_;
};

}  // namespace cvcs
