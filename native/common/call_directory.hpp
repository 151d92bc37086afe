// A directory made for one call alone, where a tool writes what must stay the call's own until it
// takes its place.
//
// Made as mkdtemp makes one (mode 0700, a new random name, never a name that exists) in a directory the
// caller holds open, and held open itself from the moment it is made: every later step reaches what is
// in it through its descriptor, so another process that renames or replaces its name redirects
// nothing. When the object goes (a success, a failed run, an exception on the way) the directory is
// removed with whatever a tool put in it; links in it are removed, never followed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fd.hpp"

namespace common {

class CallDirectory {
public:
    CallDirectory() = default;
    ~CallDirectory();
    CallDirectory(const CallDirectory&) = delete;
    CallDirectory& operator=(const CallDirectory&) = delete;

    // Makes the directory in `parent` (a directory descriptor, duplicated here) whose path text is
    // `parent_path` ("" for the working directory). 0, or the errno of what failed (nothing made).
    int make(int parent, std::string_view parent_path);
    // The same in the directory named `parent_path` (the process's temporary directory, say), opened
    // here for the making.
    int make_in(const std::string& parent_path);
    // The same, for a directory whose content must not outlive its call even where the process is
    // killed (an account): named `kind` followed by random characters, and held under a shared lock
    // (flock) by this object until it goes. It is made and locked under an ordinary name first and only
    // then renamed to its kind's name, so no directory of the kind is ever unlocked while its call runs:
    // sweep_call_directories (call_directory_sweep.hpp) removes those whose call can no longer end.
    int make_held_in(const std::string& parent_path, std::string_view kind);
    bool made() const { return dir_.ok(); }

    // The directory, open for reading.
    int fd() const { return dir_.get(); }
    // Its path text, and the path text of `name` in it: what a tool is given. It means the same however
    // the tool tidies it by text: no "." parts or doubled slashes, and where the parent's path held a
    // "..", the parent's own path as the kernel knows it (svn takes "link/.." away as text, where the
    // kernel goes up from wherever the link led).
    const std::string& path() const { return path_; }
    // Its name in the parent: unique, so it tells the directory in any form a tool prints its path.
    const std::string& name() const { return name_; }
    std::string path_of(const std::string& name) const;

    // Whether the file system it lies on has no room for one more block (a full disk or an exhausted
    // quota), as a tool that failed to write in it would have met.
    bool full() const;

    // Makes every regular file in it mode 0600 and every directory 0700: a tool that wrote them under
    // its umask (svn's credential cache, 0644 under 022) leaves them for the owner alone. Links are
    // neither changed nor followed. What cannot be changed stays as it is: the directory's own 0700
    // still keeps everyone else out.
    void keep_private() const;

private:
    int make(int parent, std::string_view parent_path, std::string_view kind);

    Fd parent_, dir_;
    std::string name_, path_;
};

// Whether `name` is one make_held_in gives a directory of `kind`: the kind and 16 lower-case hexadecimal
// digits, nothing more.
bool is_name_of_kind(std::string_view name, std::string_view kind);

// Removes the directory `name` in the directory open at `parent`, itself open at `dir`, with whatever is
// in it: links in it are removed, never followed, and the name only while it still names `dir` (a
// name given to another directory meanwhile is left to it).
void remove_call_directory(int parent, const std::string& name, int dir);

// The names in the directory open at `dir` ("." and ".." left out), read through a descriptor of its
// own so `dir` stays as it is; none where it cannot be read.
std::vector<std::string> entry_names(int dir);

}  // namespace common
