// Reads one line of "svn status": seven status columns, a blank and the path. Plain C++.
#pragma once

#include <string>
#include <string_view>

namespace cvcs {

struct StatusEntry {
    std::string path;   // relative to the working path when the client printed it below that path
    const char* state;  // "add", "del", "mod", "unversioned", "missing", "conflict" or "external"
};

// The first status column that is not blank decides ("A", "D", "M", "?", "!", "C", "X"); otherwise a
// tree conflict ("C" in column 7) makes the line a conflict. False for every other line (external
// headers, tree-conflict descriptions, summaries, blank lines).
bool read_status_line(std::string_view line, std::string_view working_path, StatusEntry& entry);

}  // namespace cvcs
