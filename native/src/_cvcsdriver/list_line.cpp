/*
 * Reads svn list lines into file names or name/type entries, each a view into the given line.
 */
#include "list_line.hpp"

#include "reader_text.hpp"

namespace cvcs {

bool read_file_line(std::string_view line, std::string_view& file) {
    if (line.empty() || text::ends_with(line, "/")) return false;
    file = text::strip(line);
    return true;
}

bool read_list_entry(std::string_view line, ListEntry& entry) {
    if (line.empty()) return false;
    entry.name = line;
    entry.type = text::ends_with(line, "/") ? "dir" : "file";
    return true;
}

}  // namespace cvcs
