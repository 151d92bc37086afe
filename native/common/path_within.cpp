#include "path_within.hpp"

#include "text.hpp"

namespace common {

bool lies_within(py::handle os_path, py::handle path, py::handle root) {
    auto resolved = [&](py::handle p) { return to_utf8(os_path.attr("normcase")(os_path.attr("realpath")(p))); };
    const std::string p = resolved(path), r = resolved(root);
    const std::string sep = to_utf8(os_path.attr("sep"));
    return p == r || starts_with(p, ends_with(r, sep) ? r : r + sep);
}

}  // namespace common
