// A file that a tool writes whole before it becomes the content of a target path.
//
//   common::ReplacingFile out(target);     // a new, empty file beside what the target names
//   <the tool writes out.path()>; <the run passed its checks>; out.commit();
//
// Until commit() the target stays as it was. The object owns the temporary file: one destroyed without
// a commit (a failed run, an exception on the way) removes it, so no caller has to.
//
// commit() changes only the content of what the target names, as a shell redirection would:
// - a symbolic link, a dangling one too, is followed to the path its chain ends at, and stays a link;
//   the rules below apply to that path, and the temporary file lies in that path's directory (the
//   rename never crosses a file system);
// - nothing there: the temporary file is renamed in, with the mode of a plain create (0666 less the
//   umask; the temporary file is created so);
// - a regular file with one link: the temporary file takes its permission bits, and its owner and group
//   where the process may set them (else without the set-user-ID and set-group-ID bits), and is renamed
//   over it. Extended attributes and ACLs are not carried;
// - anything else (a regular file with more than one link, a FIFO, a device): never renamed over; the
//   content is copied into the path itself, opened as ">" opens it (a FIFO waits for its reader; a
//   socket refuses: OSError), and the temporary file removed.
// While the tool writes, the temporary file of a target that exists is readable by its owner only.
//
// A target that is a directory (or a link to one) is not replaced: path() is the target itself and
// commit() does nothing (the tool decides: a shell refuses to write into it, svn exports into it).
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "module_context.hpp"

namespace common {
namespace py = pybind11;

class ReplacingFile {
public:
    // `target`: a path text, relative to the process's working directory or absolute. Raises the
    // OSError of the create (a missing directory, no permission) or of a link that cannot be followed
    // before any tool runs.
    explicit ReplacingFile(py::object target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Where the tool writes: the temporary file (the target itself when it is a directory).
    py::object path() const { return path_; }
    // The new content takes its place in what the target names. Raises OSError, the target as it was
    // unless the content was being copied into it.
    void commit();

private:
    py::object path_;
    std::string target_, temp_;  // file-system bytes: the end of the link chain, the temporary file
    bool renamed_ = false;
};

// `value` as a file-system path text: a str as it is, an os.PathLike by os.fspath(); anything else
// (None, a number, bytes, a path object of bytes) raises TypeError("<name> must be a str, not <type>").
py::object text_path(const ModuleContext& ctx, py::handle value, const char* name);

}  // namespace common
