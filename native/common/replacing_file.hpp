// A file that a tool writes whole before it becomes the content of a target path.
//
//   common::ReplacingFile out(target, to_path);    // a directory of the call's own for the tool
//   out.run_tool([&] { <the tool writes out.path()> }, plain_error_kind);
//   out.commit(wait_limit(interval), refuse);
//
// Until commit() the target stays as it was. The tool writes into a file of its own making in a
// directory made for this call alone (call_directory.hpp: 0700, beside the target so that a rename
// stays on one file system, or in the system's temporary directory where nothing can be made there),
// so no copy of the content is readable by another user at any moment. The object owns that
// directory: destroyed (after a commit, a failed run, an exception on the way) it removes it with
// whatever the tool put in it, a tool's own temporary files included. Every error names the path as
// the caller gave it (`shown`), never the call's directory.
//
// commit() changes only the content of what the target names, and succeeds or fails where `tool >
// target` would, as far as that is known before the run:
// - the file is the one the shell's redirection would open, however the path is spelled: doubled
//   slashes, "." and ".." parts (".." taken by the kernel, from wherever a link before it led), in the
//   path and in the texts of links on the way. A path that ends in a slash and names no directory is
//   refused as the shell's open refuses it ("Is a directory", or the error of reaching its directory);
// - a symbolic link, a dangling one too, is followed to the path its chain ends at, and stays a link;
//   the rules below apply to that path, reached through its directory held open since before the run.
//   Should the path itself become a symbolic link during the run, it is not followed: refused;
// - an existing target the process may not write (0444 for a non-root owner, say) raises
//   PermissionError before the run, as the shell refuses it;
// - what the tool made is reached through the call's directory and must be a regular file of the
//   process's own; nothing there, or anything else, is refused whatever the target is: a directory, a
//   symbolic link (svn exports a versioned one so; at the target it would lead wherever its text points);
// - nothing there: the tool's file is renamed in, with the mode of a plain create as the tool made it;
// - a regular file with one link whose owner and group the process may give (root, or its own file of
//   one of its groups): the tool's file takes its permission bits, owner and group and is renamed over
//   it. Extended attributes and ACLs are not carried;
// - anything else is never renamed over but written in place (in_place_write.hpp: the new length
//   reserved first, a FIFO's reader awaited no longer than the limit): a regular file with more than one
//   link, a FIFO, a device, someone else's file (a rename would make it the process's own, and a sticky
//   directory refuses it), and a writable file in a directory where no file can be made. A socket
//   refuses: OSError.
//
// A target that is a directory (or a link to one) is not replaced. With `Directory::ToTool` path() is
// the target itself and commit() does nothing (a shell's redirection then refuses it as the shell
// does); with `Directory::Refused` the constructor raises IsADirectoryError naming the target as
// handed over (a tool that writes into a directory, as svn exports, never gets one of the caller's).
#pragma once

#include <pybind11/pybind11.h>

#include <functional>
#include <string>

#include "call_directory.hpp"
#include "fd.hpp"
#include "in_place_write.hpp"
#include "module_context.hpp"

namespace common {
namespace py = pybind11;

class ReplacingFile {
public:
    // What a target that is a directory (or a link to one) gets (see above).
    enum class Directory { ToTool, Refused };

    // `target`: a path text, relative to the process's working directory or absolute; `shown`: the same
    // path as the caller gave it (default: `target`). Raises OSError naming `shown` before any tool
    // runs: a missing directory, no permission, a link that cannot be followed.
    explicit ReplacingFile(py::object target, py::object shown = py::object(),
                           Directory directory = Directory::ToTool);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Where the tool writes: a path in the call's directory (the target itself when it is a directory).
    py::object path() const { return path_; }
    // Runs the tool. Where it fails with exactly the kind `plain_error` (the tool's own failure, which
    // git reports for a full disk without a word) while the call's directory has no room left, OSError
    // (ENOSPC) naming the target is raised in its place, the tool's error as its context.
    void run_tool(const std::function<void()>& run, py::handle plain_error);
    // The new content takes its place in what the target names. Raises OSError, the target as it was
    // unless the content was being written into it; `refuse` raises the caller's error kind for what
    // the tool made that cannot be taken, for a FIFO nobody reads within `wait_seconds` and for a
    // target that became a symbolic link.
    void commit(double wait_seconds, const Refusal& refuse);
    // A tool's message with every path in the call's directory, and the target as given, named as the
    // caller gave it; anything but a str as it is.
    py::object naming_target(py::handle message) const;

private:
    py::object path_, given_, shown_;
    Fd target_dir_;        // the directory the target's link chain ends in, held since before the run
    std::string base_;     // the target's name in it (file-system bytes)
    bool beside_ = false;  // the call's directory lies in target_dir_: the tool's file can be renamed in
    CallDirectory call_;
    mutable py::object pattern_;  // naming_target's, once a message needs it
};

// `value` as a file-system path text: a str as it is, an os.PathLike by os.fspath(); anything else
// (None, a number, bytes, a path object of bytes) raises TypeError("<name> must be a str, not <type>").
py::object text_path(const ModuleContext& ctx, py::handle value, const char* name);

}  // namespace common
