// Where an svn external may be put: only below real directories of the working copy, as the kernel
// sees them at the moment of the check. Plain C++ over the file system.
#pragma once

#include <string>

namespace cvcs {

// The first symbolic link met on the way from the directory `root` down to `rel` (a "/"-separated
// path below it, the last name included), as a path relative to `root`; "" when there is none. The
// walk opens one directory after another without following links, and ends without a finding where a
// name is missing (svn makes real directories there) or names no directory (svn fails there itself).
std::string link_on_the_way(const std::string& root, const std::string& rel);

}  // namespace cvcs
