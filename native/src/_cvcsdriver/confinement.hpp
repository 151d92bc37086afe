// Confining the svn runs of checkout and update to the working copy with the launcher installed
// beside this module (native/src/cvcs_confine).
#pragma once

#include <string>
#include <vector>

#include "driver.hpp"

namespace cvcs {

constexpr const char* kLauncherName = "cvcs_confine";

// The tokens that go before "svn" in every run of one checkout or update call: the launcher and the
// working copy, each one word. Where the kernel cannot confine svn (no Landlock, or one too old) none,
// after one warning on the module logger naming `what` ("checkout", "update").
std::vector<std::string> confinement(py::handle self, py::handle working, const char* what);

// The directories the launcher of a checkout makes before svn runs: the working copy's and those of
// its parents that do not exist yet, deepest first.
std::vector<std::string> missing_directories(const std::string& working);
// Removes those of `made` that are still empty, deepest first, stopping at the first one that is not:
// a checkout that failed before svn made anything leaves the disk as svn alone would.
void remove_empty(const std::vector<std::string>& made);

}  // namespace cvcs
