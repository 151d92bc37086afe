// The files on disk below one external's directory, as a top-down os.walk finds them, without the
// ".svn" administrative trees. Plain C++ over the file system.
#pragma once

#include <string>
#include <vector>

namespace cvcs {

// Appends to `files` every file below `target` (an absolute directory; nothing when it is none), each
// as its path relative to `working_path` with "/" separators. Directories named ".svn" are skipped
// with everything below them (only whole path components count: ".svn_old" is walked). Symbolic links
// to directories are not followed, as os.walk does not follow them; unreadable directories yield nothing.
void walk_external(const std::string& target, const std::string& working_path, std::vector<std::string>& files);

}  // namespace cvcs
