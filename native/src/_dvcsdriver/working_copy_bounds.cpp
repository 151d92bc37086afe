// Whether a directory lies inside the working copy as the kernel resolves it: the runs that leave
// the working path for a file's own directory (a submodule's repository) go nowhere else.
#include "../../common/path_within.hpp"
#include "driver.hpp"

namespace dvcs {

py::object directory_inside(py::handle self, py::object directory, py::handle path) {
    // A committed link may lead a file's directory into another repository on the machine; git
    // would read that one's history and content as the file's.
    if (!common::lies_within(os_path(), directory, working_dir(self)))
        raise(kinds().path_not_exist,
              common::to_utf8(common::py_format("%s lies outside the working copy", py::make_tuple(path))), self);
    return directory;
}

}  // namespace dvcs
