// Whether a path lies inside a directory as the kernel resolves both: the check every module makes
// before it runs a tool in, or deletes below, a path that a caller or a repository named.
#pragma once

#include <pybind11/pybind11.h>

namespace common {
namespace py = pybind11;

// True when `path` is `root` or lies below it, both resolved first with `os_path` (the module's
// os.path: realpath, normcase) and compared by whole names, never as a bare text prefix.
bool lies_within(py::handle os_path, py::handle path, py::handle root);

// The path a tool that takes ".." away by text before the kernel sees the path (svn) acts on when it
// is handed `path` in the directory `real_cwd` (its working directory as the kernel resolves it, as
// realpath gives it): `path` joined to it, then "." and ".." parts collapsed by text.
py::object textual_reading(py::handle os_path, py::handle path, py::handle real_cwd);

// `path`, handed to such a tool in `cwd`, lies within `root` as that tool reads it and as the kernel
// reads it (links first, then ".."): where the two readings part, both must be inside.
bool lies_within_both_readings(py::handle os_path, py::handle path, py::handle cwd, py::handle root);

// Where `path` (a textual reading, as above) enters the directory `real_root` (a realpath): its
// shortest leading part that resolves to `real_root` or below it, or None where no part does. That is
// the root as the path spells it ("/x/lnk/wc" for "/x/lnk/wc/sub" with lnk -> real and `real_root`
// "/x/real/wc"), or a directory below the root reached through a link that stands outside it ("/y"
// for "/y/deeper" with /y -> /x/real/wc/sub). A tool that reads ".." by text names what it finds below
// `path` under that spelling.
py::object point_of_entry(py::handle os_path, py::handle path, py::handle real_root);

// `path` (a textual reading, as above) names an entry strictly below `root` (spelt as `path` is, e.g.
// by point_of_entry) and reaches it through no symbolic link below it. The entry itself may be a link
// (that link is what a caller removes); links in the spelling of `root` itself do not count.
bool below_without_links(py::handle os_path, py::handle path, py::handle root);

}  // namespace common
