// Working copies as svn finds them from a path, and the check clean and cleanup make of a caller's path
// before svn runs on it: svn must act inside the driver's working copy, however the path is spelt.
#pragma once

#include <string>

#include "driver.hpp"

namespace cvcs {

// Raises ScmCommandError("path outside the working copy: <path as given>") unless `path` names the
// working copy or a path inside it both as svn reads it (its working directory, the working path as
// the kernel resolves it, joined with `path`, ".." then taken away by text) and as the kernel does
// (links first, then ".."). None passes, and so does any path when the driver has no working path:
// svn then runs in the process's current directory on what the caller names.
void refuse_path_outside_working_copy(py::handle self, py::handle path);

// The root of the working copy svn finds for `path` (absolute, tidy): from the path where it is a
// directory, else from its parent, upwards by text, the first directory whose .svn holds wc.db as a
// file (svn opens it without following a link in its last name); "" where there is none.
std::string working_copy_root(const std::string& path);

}  // namespace cvcs
