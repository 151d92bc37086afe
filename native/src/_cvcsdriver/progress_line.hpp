// One progress line of `svn checkout` / `svn update`: "A    path", "Restored 'path'". Pure C++.
#pragma once

#include <string_view>

namespace cvcs {

enum class Progress {
    None,         // no touched path: "Updating '...':", "Checked out revision N.", a line led by a blank
    Entry,        // state and path below
    NeedsPython,  // a non-ASCII character where the status word stands: only Python's \w can tell
};

struct ProgressLine {
    std::string_view state;  // the status word as printed ("A", "Restored")
    std::string_view path;   // the rest of the line, unchanged
};

// Lines matching ^\w+ {4} split at the first four blanks; lines beginning "Restored " split at the
// first blank (that rule wins where both apply).
Progress read_progress_line(std::string_view line, ProgressLine& out);

}  // namespace cvcs
