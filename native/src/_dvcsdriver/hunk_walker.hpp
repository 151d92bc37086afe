// The numbers of the lines a unified diff of one file adds (in the new file) and deletes (in the old
// file). Plain C++, fed one output line at a time.
#pragma once

#include <string_view>
#include <vector>

namespace dvcs {

class HunkWalker {
public:
    void feed(std::string_view line);

    const std::vector<long long>& added() const { return add_; }
    const std::vector<long long>& deleted() const { return del_; }

private:
    void header(std::string_view line, size_t parents);
    void content(std::string_view columns);
    void outside(std::string_view line);
    void deleted_line();
    void added_line();
    void context_line();

    std::vector<long long> add_, del_;
    long long old_start_ = 0;   // first old-file line of the hunk
    long long new_start_ = 0;   // first new-file line of the hunk
    long long old_index_ = 0;   // offset of the next old-file line
    long long new_index_ = -1;  // offset of the last new-file line
    // Inside a hunk: lines still due from each parent's range and from the new range (-1: not counted).
    size_t parents_ = 0;        // 0 outside a hunk
    std::vector<long long> old_left_;
    long long new_left_ = 0;
};

}  // namespace dvcs
