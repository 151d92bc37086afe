#include "working_copy_path.hpp"

#include <sys/stat.h>

#include "../../common/path_within.hpp"
#include "../../common/posix_path.hpp"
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

std::string working_copy_root(const std::string& path) {
    struct stat st;
    std::string dir = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? path : common::posix_path::dirname(path);
    for (;;) {
        const std::string db = (dir == "/" ? std::string() : dir) + "/.svn/wc.db";
        if (::lstat(db.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return dir;
        const std::string up = common::posix_path::dirname(dir);
        if (up == dir || up.empty()) return "";
        dir = up;
    }
}

}  // namespace cvcs
