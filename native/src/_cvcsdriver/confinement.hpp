// Confining the svn runs of checkout, update and cleanup to the working copy they write to, with the
// launcher installed beside this module (native/src/cvcs_confine).
#pragma once

#include <string>
#include <vector>

#include "../../common/call_directory.hpp"
#include "driver.hpp"

namespace cvcs {

constexpr const char* kLauncherName = "cvcs_confine";

// The confinement of one call's svn runs. The kernel is asked in a child process (the launcher's
// probe), never in this one. Where it can confine, the call gets a temporary directory of its own
// (0700, in the system's temporary directory, outside `bound`), which the launcher lets svn write and
// names to it as TMPDIR, and which goes with this object, whatever svn left in it; those of calls
// killed with their process go with the next one's (sweep_call_directories). Where it cannot, svn
// runs unconfined after one warning on the module logger naming `what` ("checkout", "update").
class Confinement {
public:
    Confinement(py::handle self, py::handle bound, const char* what);
    // The words that go before "svn": the launcher, its temporary directory and the bound, each one
    // word; none where svn runs unconfined.
    const std::vector<std::string>& words() const { return words_; }

private:
    common::CallDirectory temp_;
    std::vector<std::string> words_;
};

// The directory that bounds the writes of an svn run on `path` (update, cleanup): the root of the
// working copy svn finds for it (the nearest directory, from the path itself upwards by text, whose
// .svn holds wc.db), or the path itself where there is none.
py::object write_bound(py::handle path);
// The same for a checkout into `working`: svn makes a working copy of its own there unless `working`
// is a directory the enclosing working copy versions (then svn writes to that one, as an update
// does), which one svn query tells, bounded by `interval` where that is tighter than its own 180.
py::object checkout_bound(py::handle self, py::handle working, py::handle interval);

// The directories the launcher of a checkout makes before svn runs: the working copy's and those of
// its parents that do not exist yet, deepest first.
std::vector<std::string> missing_directories(const std::string& working);
// Removes those of `made` that are still empty, deepest first, stopping at the first one that is not:
// a checkout that failed before svn made anything leaves the disk as svn alone would.
void remove_empty(const std::vector<std::string>& made);

}  // namespace cvcs
