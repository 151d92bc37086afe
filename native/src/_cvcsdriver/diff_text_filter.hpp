// The diff text of one file without its property section. Plain C++, fed one output line at a time.
#pragma once

#include <string>
#include <string_view>

namespace cvcs {

// The lines `diff` keeps: no empty line, no "\ No newline at end of file", nothing from the file's
// property section on.
class DiffTextFilter {
public:
    // name: the base name of the diffed file as svn prints it (URL-decoded).
    explicit DiffTextFilter(std::string name) : name_(std::move(name)) {}
    bool keep(std::string_view line);

private:
    std::string name_;
    bool properties_ = false;
};

}  // namespace cvcs
