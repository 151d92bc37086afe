// Whether a directory lies inside the working copy as the kernel resolves it: the runs that leave
// the working path for a file's own directory (a submodule's repository) go nowhere else.
#include "driver.hpp"

namespace dvcs {

bool lies_within(py::handle path, py::handle root) {
    py::object path_module = os_path();
    auto resolved = [&](py::handle p) { return common::to_utf8(path_module.attr("normcase")(path_module.attr("realpath")(p))); };
    const std::string p = resolved(path), r = resolved(root);
    const std::string sep = common::to_utf8(module().attr("os").attr("sep"));
    return p == r || common::starts_with(p, common::ends_with(r, sep) ? r : r + sep);
}

py::object directory_inside(py::handle self, py::object directory, py::handle path) {
    // A committed link may lead a file's directory into another repository on the machine; git
    // would read that one's history and content as the file's.
    if (!lies_within(directory, working_dir(self)))
        raise(kinds().path_not_exist,
              common::to_utf8(common::py_format("%s lies outside the working copy", py::make_tuple(path))), self);
    return directory;
}

}  // namespace dvcs
