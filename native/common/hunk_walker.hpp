// The numbers of the lines a unified diff of one file adds (in the new file) and deletes (in the old
// file). Plain C++, fed one output line at a time; each driver states its tool's rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

struct HunkRules {
    // Git's combined diffs: a header of n parents has n+1 at-signs and then a blank, and a line that
    // starts with "@@" otherwise is not a header. Off, every line that starts with "@@" is a header of
    // one old and one new range.
    bool combined = false;
    // A line of a side whose count is used up ends the hunk and is read as a line outside one (svn).
    // Off, a hunk ends only when all its counts are used up or a line is no hunk line at all.
    bool per_side_counts = false;
    // svn: the (URL-decoded) base name of the file; its "Property changes on:" line starts a property
    // section, whose lines count nothing.
    std::optional<std::string> property_name;
    // svn: a carriage return ends a line as a line feed does (CR, LF and CRLF), so a line handed over
    // may hold several, each ended by a CR (a CR at its very end ends its last one). Off, a line is a
    // line whatever it holds (git ends lines at line feeds only).
    bool cr_ends_line = false;
};

// True for the "Property changes on: <name>" line that starts the property section of the file `name`.
bool property_section_start(std::string_view line, std::string_view name);

class HunkWalker {
public:
    explicit HunkWalker(HunkRules rules = {}) : rules_(std::move(rules)) {}
    // Throws std::invalid_argument / std::out_of_range (Python's int() and indexing messages) for a
    // hunk header it cannot read, and std::invalid_argument for a start line int() reads but that is
    // out of range (10**18 and beyond).
    void feed(std::string_view line);

    const std::vector<long long>& added() const { return add_; }
    const std::vector<long long>& deleted() const { return del_; }

private:
    void feed_one(std::string_view line);
    void header(std::string_view line, size_t parents);
    bool due(std::string_view columns) const;
    void content(std::string_view columns);
    void outside(std::string_view line);
    void deleted_line();
    void added_line();
    void context_line();

    HunkRules rules_;
    std::vector<long long> add_, del_;
    long long old_start_ = 0;   // first old-file line of the hunk
    long long new_start_ = 0;   // first new-file line of the hunk
    long long old_index_ = 0;   // offset of the next old-file line
    long long new_index_ = -1;  // offset of the last new-file line
    // Inside a hunk: lines still due from each parent's range and from the new range (-1: not counted).
    size_t parents_ = 0;        // 0 outside a hunk
    std::vector<long long> old_left_;
    long long new_left_ = 0;
    bool properties_ = false;   // inside the property section
};

}  // namespace common
