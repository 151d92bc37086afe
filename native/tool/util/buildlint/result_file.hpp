// The JSON result file beside a build log: written whole in a file of the call's own, then renamed over
// the result path.
//
// The log often lies in a directory the analysed code controls, so whatever stands at the result path
// is replaced, never written into: a symbolic link (dangling or not), a second name of another file, a
// FIFO or a device each give way to the new file, and what they led to stays as it was. A regular file
// replaced hands its permission bits (and, where the process may give them, owner and group) to the
// new one; anything else leaves the mode of a plain create. The content is written in a directory made
// for the call alone (0700, beside the result), which goes on every way out; a failed write leaves the
// old result whole. Every error names the result path.
#pragma once

#include <pybind11/pybind11.h>

#include <sys/stat.h>

#include <string>

#include "../../../common/call_directory.hpp"
#include "../../../common/fd.hpp"

namespace buildlint {
namespace py = pybind11;

class ResultFile {
public:
    // Raises OSError naming `path` as open(path, "w") would before anything is written: a missing
    // directory (FileNotFoundError), a directory at the path (IsADirectoryError), a file the process
    // may not write (PermissionError); also where no file can be made beside it.
    explicit ResultFile(py::object path);
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    // The new file, open for writing.
    int fd() const { return file_.get(); }
    // The written file takes the result path's place.
    void commit();

private:
    py::object path_;
    common::Fd dir_;    // the result's directory, held from the start
    std::string name_;  // the result's name in it
    common::CallDirectory call_;
    common::Fd file_;
};

}  // namespace buildlint
