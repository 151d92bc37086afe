// A file that a tool replaces only once its new content is whole.
//
//   common::ReplacingFile out(target);     // a new, empty file beside the target
//   with_put_back(ctx, scrub, [&] { <the tool writes out.path()>; out.commit(); }, [&] { out.discard(); });
//
// The temporary file lies in the target's own directory (the rename never crosses a file system) and
// is created as a plain create would create the target: mode 0666 less the umask. Until commit() the
// target stays as it was; discard() removes the temporary file of a run that failed.
//
// A target that is a directory is not replaced: path() is the target itself and commit() and
// discard() do nothing (the tool decides: a shell refuses to write into it, svn exports into it).
#pragma once

#include <pybind11/pybind11.h>

#include "module_context.hpp"

namespace common {
namespace py = pybind11;

class ReplacingFile {
public:
    // `target`: a path text, relative to the process's working directory or absolute. Raises the
    // OSError of the create (a missing directory, no permission) before any tool runs.
    explicit ReplacingFile(py::object target);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Where the tool writes: the temporary file (the target itself when it is a directory).
    py::object path() const { return path_; }
    // The temporary file takes the target's place.
    void commit();
    // Removes the temporary file unless it was committed; one already gone is no error.
    void discard();

private:
    py::object target_, path_;
    bool replaces_ = false, done_ = false;
};

// `value` as a file-system path text: a str as it is, an os.PathLike by os.fspath(); anything else
// (None, a number, bytes, a path object of bytes) raises TypeError("<name> must be a str, not <type>").
py::object text_path(const ModuleContext& ctx, py::handle value, const char* name);

}  // namespace common
