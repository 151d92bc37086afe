#include "log_reader.hpp"

#include "reader_text.hpp"

namespace cvcs {
namespace {

using text::ends_with;
using text::starts_with;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Advances i over min..max ASCII digits; false when there are fewer than min.
bool skip_digits(std::string_view s, size_t& i, size_t min, size_t max) {
    size_t n = 0;
    while (i < s.size() && n < max && is_digit(s[i])) ++i, ++n;
    return n >= min;
}

bool skip(std::string_view s, size_t& i, char c) {
    if (i >= s.size() || s[i] != c) return false;
    ++i;
    return true;
}

// "YYYY-M-D h:m:s +hhmm (<day>, <d> <month> <year>)": the date field of a header. On success
// `datetime` is its date and time.
bool read_date_field(std::string_view s, std::string_view& datetime) {
    size_t i = 0;
    if (!skip_digits(s, i, 4, 4) || !skip(s, i, '-') || !skip_digits(s, i, 1, 2) || !skip(s, i, '-') ||
        !skip_digits(s, i, 1, 2) || !skip(s, i, ' ') || !skip_digits(s, i, 1, 2) || !skip(s, i, ':') ||
        !skip_digits(s, i, 1, 2) || !skip(s, i, ':') || !skip_digits(s, i, 1, 2))
        return false;
    datetime = s.substr(0, i);
    if (!skip(s, i, ' ') || i >= s.size() || (s[i] != '+' && s[i] != '-')) return false;
    ++i;
    if (!skip_digits(s, i, 4, 4) || !skip(s, i, ' ') || !skip(s, i, '(')) return false;
    return ends_with(s, ")") && s.find(", ", i) != std::string_view::npos;
}

}  // namespace

bool read_log_header(std::string_view line, LogHeader& h) {
    size_t i = 0;
    if (!skip(line, i, 'r')) return false;
    const size_t rev_begin = i;
    if (!skip_digits(line, i, 1, std::string_view::npos)) return false;
    h.revision = line.substr(rev_begin, i - rev_begin);
    if (line.substr(i, 3) != " | ") return false;
    i += 3;
    // From the right: " | <n> line[s]", then " | <date>"; the author is what lies between, whatever
    // it holds.
    const size_t count_sep = line.rfind(" | ");
    if (count_sep == std::string_view::npos || count_sep + 3 < i) return false;
    std::string_view count = line.substr(count_sep + 3);
    size_t c = 0;
    if (!skip_digits(count, c, 1, 18)) return false;
    h.lines = 0;
    for (size_t k = 0; k < c; ++k) h.lines = h.lines * 10 + static_cast<size_t>(count[k] - '0');
    if (count.substr(c, 5) != " line") return false;
    for (c += 5; c < count.size(); ++c)
        if (count[c] != 's') return false;
    if (count_sep < i) return false;
    const std::string_view middle = line.substr(i, count_sep - i);  // "<author> | <date>"
    const size_t date_sep = middle.rfind(" | ");
    if (date_sep == std::string_view::npos) {
        // An empty author: "r1 |  | <date>" leaves "| <date>" here.
        if (!starts_with(middle, "| ")) return false;
        h.author = std::string_view();
        return read_date_field(middle.substr(2), h.datetime);
    }
    h.author = text::strip(middle.substr(0, date_sep));
    return read_date_field(middle.substr(date_sep + 3), h.datetime);
}

LogReader::LogReader(std::string branch) : branch_(std::move(branch)) {}

void LogReader::close() {
    entries_.push_back(std::move(current_));
    current_ = LogEntry();
}

void LogReader::feed(std::string_view line) {
    const bool separator = starts_with(line, "--------");
    switch (state_) {
    case State::before:
        if (separator) state_ = State::start;
        return;
    case State::start:
    case State::skip:
        if (separator) {
            state_ = State::start;
            return;
        }
        if (state_ == State::skip) return;
        {
            LogHeader h;
            if (!read_log_header(line, h)) {
                // An entry whose header cannot be read is skipped as a whole.
                state_ = State::skip;
                return;
            }
            current_.revision.assign(h.revision);
            current_.author.assign(h.author);
            current_.datetime.assign(h.datetime);
            message_left_ = h.lines;
        }
        state_ = State::header;
        return;
    case State::header:
    case State::paths:
        if (separator) {
            close();
            state_ = State::start;
        } else if (starts_with(line, "Changed paths")) {
            state_ = State::paths;
        } else if (state_ == State::paths && line.size() >= 5 && starts_with(line, "   ") && line[3] != ' ' &&
                   line[4] == ' ') {
            changed_path(line);
        } else if (text::strip(line).empty()) {
            // The message is kept only after a changed-paths block; without one it is read and dropped.
            keep_message_ = state_ == State::paths;
            state_ = message_left_ ? State::message : State::after;
        }
        return;
    case State::message:
        // Counted lines are message text whatever they look like; blank ones are dropped.
        if (keep_message_ && !text::strip(line).empty()) current_.message.append(line);
        if (--message_left_ == 0) state_ = State::after;
        return;
    case State::after:
        if (separator) {
            close();
            state_ = State::start;
        } else if (keep_message_ && !text::strip(line).empty()) {
            current_.message.append(line);  // more lines than announced: still the message
        }
        return;
    }
}

void LogReader::changed_path(std::string_view line) {
    const char action = line[3];
    const char* state = action == 'A' ? "add" : action == 'D' ? "del" : action == 'M' ? "mod" : nullptr;
    if (!state) return;
    // Only the front is trimmed: svn prints a name as it is, blanks at its end included.
    std::string_view path = text::lstrip(line.substr(5));
    // A copy names its source as " (from <path>:<rev>)" at the end; nothing else is cut.
    const size_t from = path.rfind(" (from ");
    if (from != std::string_view::npos && ends_with(path, ")")) {
        const std::string_view source = path.substr(from + 7, path.size() - from - 8);
        const size_t colon = source.rfind(':');
        size_t k = colon == std::string_view::npos ? 0 : colon + 1;
        if (colon != std::string_view::npos && skip_digits(source, k, 1, std::string_view::npos) && k == source.size())
            path = path.substr(0, from);
    }
    // Under the branch only when equal to it or continuing with "/".
    std::string rel;
    if (path == branch_) {
        rel = ".";
    } else if (branch_ == "/" || branch_.empty()) {
        if (!starts_with(path, "/")) return;
        rel = text::relpath(path, "/");
    } else if (starts_with(path, branch_) && path.size() > branch_.size() &&
               (path[branch_.size()] == '/' || ends_with(branch_, "/"))) {
        rel = text::relpath(path, branch_);
    } else {
        return;
    }
    current_.changed_paths.push_back({std::move(rel), state});
}

}  // namespace cvcs
