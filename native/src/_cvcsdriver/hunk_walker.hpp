// The numbers of the lines that svn's unified diff of one file adds (in the new file) and deletes (in
// the old file), and the diff text without the file's property section. Plain C++, fed one output line
// at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cvcs {

// True for the "Property changes on: <name>" line that starts the property section of the file whose
// (URL-decoded) base name is `name`.
bool property_section_start(std::string_view line, std::string_view name);

class HunkWalker {
public:
    // name: the base name of the diffed file as svn prints it (URL-decoded).
    explicit HunkWalker(std::string name) : name_(std::move(name)) {}
    // Throws std::invalid_argument / std::out_of_range for a hunk header it cannot read.
    void feed(std::string_view line);

    const std::vector<long long>& added() const { return add_; }
    const std::vector<long long>& deleted() const { return del_; }

private:
    void header(std::string_view line);
    void deleted_line();
    void added_line();
    void context_line();

    std::string name_;
    std::vector<long long> add_, del_;
    long long old_start_ = 0;   // first old-file line of the hunk
    long long new_start_ = 0;   // first new-file line of the hunk
    long long old_index_ = 0;   // offset of the next old-file line
    long long new_index_ = -1;  // offset of the last new-file line
    // Lines still due inside the current hunk (-1: the header gave no count); 0 outside a hunk.
    long long old_left_ = 0, new_left_ = 0;
    bool in_hunk_ = false;
    bool properties_ = false;
};

// The lines `diff` keeps: no empty line, no "\ No newline at end of file", nothing from the file's
// property section on.
class DiffTextFilter {
public:
    explicit DiffTextFilter(std::string name) : name_(std::move(name)) {}
    bool keep(std::string_view line);

private:
    std::string name_;
    bool properties_ = false;
};

}  // namespace cvcs
