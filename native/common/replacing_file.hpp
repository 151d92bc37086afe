// A file that a tool writes whole before it becomes the content of a target path.
//
//   common::ReplacingFile out(target, to_path);   // a new, empty file for the tool
//   <the tool writes out.path()>; <the run passed its checks>; out.commit(wait_limit(interval), refuse);
//
// Until commit() the target stays as it was. The object owns the temporary file: one destroyed without
// a commit (a failed run, an exception on the way) removes it, so no caller has to. Every error names
// the path as the caller gave it (`shown`), never the temporary file.
//
// commit() changes only the content of what the target names, and succeeds or fails where `tool >
// target` would, as far as that is known before the run:
// - a symbolic link, a dangling one too, is followed to the path its chain ends at, and stays a link;
//   the rules below apply to that path;
// - an existing target the process may not write (0444 for a non-root owner, say) raises
//   PermissionError before the run, as the shell refuses it;
// - nothing there: the temporary file, made in the target's directory, is renamed in with the mode of a
//   plain create (0666 less the umask; the temporary file is created so);
// - a regular file with one link whose owner and group the process may give (root, or its own file of
//   one of its groups): the temporary file takes its permission bits, owner and group and is renamed
//   over it. Extended attributes and ACLs are not carried;
// - anything else is never renamed over but written in place (in_place_write.hpp: the new length
//   reserved first, a FIFO's reader awaited no longer than the limit): a regular file with more than one
//   link, a FIFO, a device, someone else's file (a rename would make it the process's own, and a sticky
//   directory refuses it), and a writable file in a directory where no file can be made (the tool then
//   writes into a temporary file in the system's temporary directory). A socket refuses: OSError. A
//   symbolic link the tool made in place of the temporary file (svn exports a versioned link so) cannot
//   be written into a path: refused, the target as it was.
// While the tool writes, the temporary file of a target that exists is readable by its owner only.
//
// A target that is a directory (or a link to one) is not replaced: path() is the target itself and
// commit() does nothing (the tool decides: a shell refuses to write into it, svn exports into it).
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "in_place_write.hpp"
#include "module_context.hpp"

namespace common {
namespace py = pybind11;

class ReplacingFile {
public:
    // `target`: a path text, relative to the process's working directory or absolute; `shown`: the same
    // path as the caller gave it (default: `target`). Raises OSError naming `shown` before any tool
    // runs: a missing directory, no permission, a link that cannot be followed.
    explicit ReplacingFile(py::object target, py::object shown = py::object());
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Where the tool writes: the temporary file (the target itself when it is a directory).
    py::object path() const { return path_; }
    // The new content takes its place in what the target names. Raises OSError, the target as it was
    // unless the content was being written into it; `refuse` raises the caller's error kind for a FIFO
    // nobody reads within `wait_seconds` and for a link the tool made that must be written in place.
    void commit(double wait_seconds, const Refusal& refuse);
    // A tool's message with the temporary file's path replaced by the caller's (svn names the path it
    // exports to); anything but a str, or a target that needs no temporary file, as it is.
    py::object naming_target(py::handle message) const;

private:
    py::object path_, shown_;
    std::string target_, temp_;  // file-system bytes: the end of the link chain, the temporary file
    bool beside_ = false;        // the temporary file lies in the target's directory: it can be renamed in
};

// `value` as a file-system path text: a str as it is, an os.PathLike by os.fspath(); anything else
// (None, a number, bytes, a path object of bytes) raises TypeError("<name> must be a str, not <type>").
py::object text_path(const ModuleContext& ctx, py::handle value, const char* name);

}  // namespace common
