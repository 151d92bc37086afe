#include "hunk_walker.hpp"

#include <stdexcept>

#include "reader_text.hpp"

namespace cvcs {
namespace {

using text::starts_with;

// Python's int() of the texts svn writes (an optional sign and decimal digits).
long long to_int(std::string_view text) {
    size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (i == text.size() || text.size() - i > 18)
        throw std::invalid_argument("invalid literal for int() with base 10: '" + std::string(text) + "'");
    long long value = 0;
    for (size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9')
            throw std::invalid_argument("invalid literal for int() with base 10: '" + std::string(text) + "'");
        value = value * 10 + (text[k] - '0');
    }
    return text[0] == '-' ? -value : value;
}

// "-12,7" / "+14": the start and the line count (1 without ","; -1 when the count is no number).
void parse_range(std::string_view piece, long long& start, long long& count) {
    const size_t comma = piece.find(',');
    start = to_int(piece.substr(0, comma));
    count = 1;
    if (comma == std::string_view::npos) return;
    const std::string_view digits = piece.substr(comma + 1);
    count = digits.empty() || digits.size() > 18 ? -1 : 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return void(count = -1);
        count = count * 10 + (c - '0');
    }
}

// The i-th piece of line split at single blanks (Python's line.split(" ")[i]).
std::string_view piece(std::string_view line, size_t index) {
    size_t begin = 0;
    for (size_t k = 0; k < index; ++k) {
        const size_t blank = line.find(' ', begin);
        if (blank == std::string_view::npos) throw std::out_of_range("list index out of range");
        begin = blank + 1;
    }
    return line.substr(begin, line.find(' ', begin) - begin);
}

}  // namespace

bool property_section_start(std::string_view line, std::string_view name) {
    return starts_with(line, "Property changes on:") && line.find(name) != std::string_view::npos;
}

void HunkWalker::feed(std::string_view line) {
    if (starts_with(line, "@@")) return header(line);
    // "\ No newline at end of file" belongs to the line before it.
    if (starts_with(line, "\\")) return;
    if (in_hunk_ && !properties_) {
        // Inside a hunk its header's counts decide, so a deleted "-- x" ("--- x") is a line, not a
        // file header.
        const char c = line.empty() ? ' ' : line[0];
        if (c == '-' && old_left_ != 0) {
            if (old_left_ > 0) --old_left_;
            deleted_line();
        } else if (c == '+' && new_left_ != 0) {
            if (new_left_ > 0) --new_left_;
            added_line();
        } else if (c == ' ' && old_left_ != 0 && new_left_ != 0) {
            if (old_left_ > 0) --old_left_;
            if (new_left_ > 0) --new_left_;
            context_line();
        } else {
            in_hunk_ = false;  // the counts were wrong: read the line as outside a hunk
            return feed(line);
        }
        if (old_left_ == 0 && new_left_ == 0) in_hunk_ = false;
        return;
    }
    if (starts_with(line, "--- ") || starts_with(line, "+++ ") || starts_with(line, "Index: ") ||
        starts_with(line, "===="))
        return;
    if (property_section_start(line, name_)) {
        properties_ = true;
        return;
    }
    if (properties_) return;
    if (starts_with(line, "-")) deleted_line();
    else if (starts_with(line, "+")) added_line();
    else context_line();
}

void HunkWalker::header(std::string_view line) {
    long long old_count, new_count;
    parse_range(piece(line, 1), old_start_, old_count);
    old_start_ = -old_start_;
    parse_range(piece(line, 2), new_start_, new_count);
    old_index_ = 0;
    new_index_ = -1;
    old_left_ = old_count;
    new_left_ = new_count;
    in_hunk_ = !properties_ && (old_left_ != 0 || new_left_ != 0);
}

void HunkWalker::deleted_line() {
    del_.push_back(old_start_ + old_index_);
    ++old_index_;
}

void HunkWalker::added_line() {
    ++new_index_;
    add_.push_back(new_start_ + new_index_);
}

void HunkWalker::context_line() {
    ++old_index_;
    ++new_index_;
}

bool DiffTextFilter::keep(std::string_view line) {
    if (line.empty() || line == "\\ No newline at end of file") return false;
    if (property_section_start(line, name_)) {
        properties_ = true;
        return false;
    }
    return !properties_;
}

}  // namespace cvcs
