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

py::object textual_reading(py::handle os_path, py::handle path, py::handle real_cwd) {
    refuse_nul(path);
    return os_path.attr("normpath")(os_path.attr("join")(real_cwd, path));
}

bool lies_within_both_readings(py::handle os_path, py::handle path, py::handle cwd, py::handle root) {
    return lies_within(os_path, os_path.attr("join")(cwd, path), root) &&
           lies_within(os_path, textual_reading(os_path, path, os_path.attr("realpath")(cwd)), root);
}

py::object point_of_entry(py::handle os_path, py::handle path, py::handle real_root) {
    const std::string root = resolved(os_path, real_root), sep = to_utf8(os_path.attr("sep"));
    const std::string prefix = ends_with(root, sep) ? root : root + sep;
    // The leading parts from the top down ("/", "/x", "/x/lnk", ...): the first that resolves inside
    // the root is where the path enters it, at the root itself or through a link standing outside it;
    // a later one may resolve there only through a link inside it.
    std::vector<py::object> parts;
    for (py::object part = py::reinterpret_borrow<py::object>(path);; ) {
        parts.push_back(part);
        py::object up = os_path.attr("dirname")(part);
        if (up.equal(part)) break;
        part = up;
    }
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        const std::string here = resolved(os_path, *it);
        if (here == root || starts_with(here, prefix)) return *it;
    }
    return py::none();
}

bool below_without_links(py::handle os_path, py::handle path, py::handle root_spelt) {
    const std::string root = to_utf8(root_spelt), sep = to_utf8(os_path.attr("sep"));
    const std::string prefix = ends_with(root, sep) ? root : root + sep;
    if (!starts_with(to_utf8(path), prefix)) return false;
    // The directories between the root and the entry, from the entry's own upwards.
    for (py::object dir = os_path.attr("dirname")(path); to_utf8(dir).size() > root.size();
         dir = os_path.attr("dirname")(dir))
        if (truthy(os_path.attr("islink")(dir))) return false;
    return true;
}

}  // namespace common
