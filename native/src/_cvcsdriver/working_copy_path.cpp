#include "working_copy_path.hpp"

#include "../../common/path_within.hpp"
#include "../../common/text.hpp"

namespace cvcs {

void refuse_path_outside_working_copy(py::handle self, py::handle path) {
    py::object working = self.attr("_working_path");
    if (path.is_none() || working.is_none()) return;
    // A URL names no local path at all; the two readings part where the path passes a link before a "..".
    if (!is_url(path) &&
        common::lies_within_both_readings(os_path(), common::from_utf8(common::to_utf8(path)), working, working))
        return;
    raise(self, "ScmCommandError",
          common::to_utf8(common::py_format("path outside the working copy: %s", py::make_tuple(path))));
}

}  // namespace cvcs
