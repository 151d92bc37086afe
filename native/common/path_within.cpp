#include "path_within.hpp"

#include <string>
#include <vector>

#include "no_nul.hpp"
#include "text.hpp"

namespace common {

namespace {

// Python's realpath words a NUL's refusal differently from version to version: refused here as os does
// elsewhere.
std::string resolved(py::handle os_path, py::handle p) {
    refuse_nul(p);
    return to_utf8(os_path.attr("normcase")(os_path.attr("realpath")(p)));
}

}  // namespace

bool lies_within(py::handle os_path, py::handle path, py::handle root) {
    const std::string p = resolved(os_path, path), r = resolved(os_path, root);
    const std::string sep = to_utf8(os_path.attr("sep"));
    return p == r || starts_with(p, ends_with(r, sep) ? r : r + sep);
}

py::object textual_reading(py::handle os_path, py::handle path, py::handle cwd) {
    refuse_nul(path);
    return os_path.attr("normpath")(os_path.attr("join")(os_path.attr("realpath")(cwd), path));
}

bool lies_within_both_readings(py::handle os_path, py::handle path, py::handle cwd, py::handle root) {
    return lies_within(os_path, os_path.attr("join")(cwd, path), root) &&
           lies_within(os_path, textual_reading(os_path, path, cwd), root);
}

bool below_root_without_links(py::handle os_path, py::handle path, py::handle root) {
    const std::string r = resolved(os_path, root);
    // The directories on the way, from the top down: "/", "/a", "/a/b", ... up to the entry's own.
    std::vector<py::object> ways;
    for (py::object dir = os_path.attr("dirname")(path);; dir = os_path.attr("dirname")(dir)) {
        ways.push_back(dir);
        if (py::object up = os_path.attr("dirname")(dir); up.equal(dir)) break;
    }
    bool inside = false;
    for (auto it = ways.rbegin(); it != ways.rend(); ++it) {
        if (inside) {
            if (truthy(os_path.attr("islink")(*it))) return false;
        } else {
            inside = resolved(os_path, *it) == r;
        }
    }
    return inside;
}

}  // namespace common
