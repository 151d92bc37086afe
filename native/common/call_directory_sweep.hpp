// Removing what calls that could not end (a process killed: an out-of-memory kill, a stopped container)
// left in a shared temporary directory: their held call directories (CallDirectory::make_held_in), which
// no object of theirs will ever remove.
#pragma once

#include <string>
#include <string_view>

namespace common {

// Removes, with what is in them, the directories in `parent_path` named as a call names one of `kind`
// (is_name_of_kind: the kind and 16 lower-case hexadecimal digits, nothing more) and that are this
// user's own (owner the effective user, mode 0700, a directory and not a link to one)
// and no call holds: each is taken under an exclusive lock that does not wait, so one whose call still
// runs (in this process or another) is passed over, as is one another sweep is removing. Links are
// never followed and nothing outside such a directory is reached. One read of `parent_path`; nothing
// is raised (what cannot be read or removed stays for a later sweep). No Python: callable with the
// interpreter's lock released.
void sweep_call_directories(const std::string& parent_path, std::string_view kind);

}  // namespace common
