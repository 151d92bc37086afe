#include "hunk_walker.hpp"

#include <algorithm>
#include <stdexcept>

#include "text.hpp"

namespace common {
namespace {

// Python's int(text) for base 10 on ASCII text: white space around, one sign, digits with single "_"
// between them, leading zeros. A value int() reads whose magnitude reaches 10**18 is out of range (the
// line numbers are C++ integers, and a diff that long does not exist); any other text fails with
// Python's message. Non-ASCII digits, which int() also reads, are refused like any other text.
long long to_int(std::string_view text) {
    size_t i = 0, end = text.size();
    while (i < end && is_py_space(static_cast<unsigned char>(text[i]))) ++i;
    while (end > i && is_py_space(static_cast<unsigned char>(text[end - 1]))) --end;
    const bool negative = i < end && text[i] == '-';
    if (i < end && (text[i] == '-' || text[i] == '+')) ++i;
    bool valid = i < end;
    for (size_t k = i; valid && k < end; ++k)
        valid = (text[k] >= '0' && text[k] <= '9') || (text[k] == '_' && k > i && k + 1 < end && text[k - 1] != '_');
    if (!valid) throw std::invalid_argument("invalid literal for int() with base 10: '" + std::string(text) + "'");
    long long value = 0;
    size_t digits = 0;  // significant ones
    for (size_t k = i; k < end; ++k) {
        if (text[k] == '_' || (digits == 0 && text[k] == '0')) continue;
        if (++digits > 18)
            throw std::invalid_argument("hunk header line number out of range: '" + std::string(text) + "'");
        value = value * 10 + (text[k] - '0');
    }
    return negative ? -value : value;
}

// One range of a hunk header, such as "-12,7" or "+14": its start (the text before the "," read as a
// signed integer) and its line count (1 without a ","; -1 when the count is not a plain number or too
// large to be real, which leaves that side uncounted).
struct Range {
    long long start;
    long long count;
};

Range parse_range(std::string_view piece) {
    const size_t comma = piece.find(',');
    Range r{to_int(piece.substr(0, comma)), 1};
    if (comma != std::string_view::npos) {
        const std::string_view count = piece.substr(comma + 1);
        const bool plain = !count.empty() && count.find_first_not_of("0123456789") == std::string_view::npos;
        const std::string_view significant = count.substr(std::min(count.find_first_not_of('0'), count.size()));
        r.count = !plain || significant.size() > 18 ? -1 : 0;
        if (r.count == 0)
            for (char c : significant) r.count = r.count * 10 + (c - '0');
    }
    return r;
}

}  // namespace

bool property_section_start(std::string_view line, std::string_view name) {
    return starts_with(line, "Property changes on:") && line.find(name) != std::string_view::npos;
}

void HunkWalker::feed(std::string_view line) {
    if (rules_.cr_ends_line) {
        size_t cr = line.find('\r');
        if (cr != std::string_view::npos) {
            do {
                feed_one(line.substr(0, cr));
                line.remove_prefix(cr + 1);
            } while ((cr = line.find('\r')) != std::string_view::npos);
            if (!line.empty()) feed_one(line);
            return;
        }
    }
    feed_one(line);
}

void HunkWalker::feed_one(std::string_view line) {
    if (starts_with(line, "@@")) {
        if (!rules_.combined) return header(line, 1);
        size_t at = 0;
        while (at < line.size() && line[at] == '@') ++at;
        if (at >= 2 && at < line.size() && line[at] == ' ') return header(line, at - 1);
    }
    // "\ No newline at end of file" belongs to the line before it.
    if (!line.empty() && line[0] == '\\') return;
    if (parents_) {
        // Inside a hunk the header's counts decide, so "--- x" is a deleted line "-- x", not a file header.
        const std::string blank_columns = line.empty() ? std::string(parents_, ' ') : std::string();
        std::string_view columns = blank_columns;
        if (!line.empty()) {
            columns = line.substr(0, parents_);
            if (line.size() < parents_ || columns.find_first_not_of(" +-") != std::string_view::npos)
                columns = {};
        }
        if (!columns.empty() && (!rules_.per_side_counts || due(columns))) return content(columns);
        parents_ = 0;  // not a line of this hunk: the header's counts were wrong
    }
    outside(line);
}

void HunkWalker::header(std::string_view line, size_t parents) {
    const std::vector<std::string_view> pieces = split(line, " ");
    old_left_.assign(parents, 0);
    for (size_t i = 1; i <= parents; ++i) {
        if (i >= pieces.size()) throw std::out_of_range("list index out of range");
        const Range r = parse_range(pieces[i]);
        if (i == 1) old_start_ = -r.start;
        old_left_[i - 1] = r.count;
    }
    if (parents + 1 >= pieces.size()) throw std::out_of_range("list index out of range");
    const Range r = parse_range(pieces[parents + 1]);
    new_start_ = r.start;
    new_left_ = r.count;
    old_index_ = 0;
    new_index_ = -1;
    parents_ = parents;
    bool empty = new_left_ == 0;
    for (long long left : old_left_) empty = empty && left == 0;
    if (empty || properties_) parents_ = 0;
}

// Whether every side the line belongs to still has lines due.
bool HunkWalker::due(std::string_view columns) const {
    const bool in_result = columns.find('-') == std::string_view::npos;
    if (in_result && new_left_ == 0) return false;
    for (size_t i = 0; i < parents_; ++i) {
        const bool in_parent = columns[i] == '-' || (in_result && columns[i] == ' ');
        if (in_parent && old_left_[i] == 0) return false;
    }
    return true;
}

// One line of a hunk, given by its prefix columns (one per parent). Numbers refer to the first parent:
// a line of the result that the first parent lacks is added, a line of the first parent that the result
// lacks is deleted, a line that only another parent had moves nothing.
void HunkWalker::content(std::string_view columns) {
    const bool in_result = columns.find('-') == std::string_view::npos;
    if (in_result && new_left_ > 0) --new_left_;
    bool done = new_left_ == 0;
    bool in_first = false;
    for (size_t i = 0; i < parents_; ++i) {
        const bool in_parent = columns[i] == '-' || (in_result && columns[i] == ' ');
        if (i == 0) in_first = in_parent;
        if (in_parent && old_left_[i] > 0) --old_left_[i];
        done = done && old_left_[i] == 0;
    }
    if (in_first && !in_result) deleted_line();
    else if (in_result && !in_first) added_line();
    else if (in_result && in_first) context_line();
    if (done) parents_ = 0;
}

// Lines outside a hunk: file headers are skipped, and so is the property section; anything else moves
// the counters the way the lines of a hunk would (the next header resets them).
void HunkWalker::outside(std::string_view line) {
    if (starts_with(line, "--- ") || starts_with(line, "+++ ") || starts_with(line, "Index: ") ||
        starts_with(line, "===="))
        return;
    if (rules_.property_name && property_section_start(line, *rules_.property_name)) {
        properties_ = true;
        return;
    }
    if (properties_) return;
    if (!line.empty() && line[0] == '-') deleted_line();
    else if (!line.empty() && line[0] == '+') added_line();
    else context_line();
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

}  // namespace common
