// The relative path of a reported file: os.path.realpath, the prefix test against the source
// directory, os.path.relpath. Resolved natively where the host's functions would give the same answer
// (its genuine POSIX functions over UTF-8 file names), through them otherwise.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

#include "../../../common/posix_path.hpp"

namespace buildlint {
namespace py = pybind11;

// Notes the host's own path functions; called once, at import.
void note_host_path_functions();

// The relative path of `path` through the host's os.path itself; None outside `source_dir`.
py::object host_rel_path(py::handle os_path, py::handle source_dir, py::handle path);

// Relative paths within one call (one state of the file system and of the working directory).
class RelPaths {
public:
    RelPaths(py::object os_path, py::str source_dir);
    // For a reported file (its UTF-8 text): the relative path, or None.
    py::object of(std::string_view file);

private:
    py::object os_path_;
    py::str source_dir_;
    std::string source_;       // its file-system bytes
    bool ascii_source_ = true;
    bool native_ = false;
    common::posix_path::RealPaths real_;
};

}  // namespace buildlint
