// Lines of "svn list": names relative to the listed target, directories with a trailing "/".
#pragma once

#include <string_view>

namespace cvcs {

// A file line of "svn list -R": not empty and no directory; `file` is the line stripped.
bool read_file_line(std::string_view line, std::string_view& file);

struct ListEntry {
    std::string_view name;  // the line as printed, a directory's "/" included
    const char* type;       // "dir" or "file"
};
// An entry line of "svn list": any line that is not empty.
bool read_list_entry(std::string_view line, ListEntry& entry);

}  // namespace cvcs
