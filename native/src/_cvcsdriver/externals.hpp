// The externals of a working copy that checkout and update fetched with --ignore-externals, placed
// level by level: each level's definitions are read from disk and checked before anything is put
// below them, so no external is ever placed where a link leads.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "driver.hpp"

namespace cvcs {

// One svn run of checkout or update (callback, retries, logs as theirs); returns its touched-file
// entries.
using TouchingRun = std::function<py::object(const std::vector<std::string>&)>;

// Reads the definitions below the working copy, refuses (ScmCommandError naming the target and the
// link) any whose path below the working copy passes a symbolic link, fetches each directory external
// into its checked place without its own externals, goes on with theirs, and finally lets svn update
// the working copy at its own revision, which records the externals as svn's own and places the file
// externals. The entries of every run are appended to `entries`. Without definitions: one local run.
void place_externals(py::object self, const TouchingRun& run, py::list entries, py::object interval);

}  // namespace cvcs
