// Whether another user can redirect a path: what a call hands a tool by name (a directory that is to
// hold a secret) is only as private as every directory the kernel walks to reach it.
#pragma once

#include <string>

namespace common {

// The first directory on the way to `path` (its own included), walked as the kernel walks it (links
// followed, ".." from where a link led), whose entries a user other than this process's effective user
// and root may rename or replace: one that belongs to another user, or that its group or everyone may
// write without the sticky bit. Each such directory is named by the real path it was reached at; ""
// where there is none. A part that cannot be reached gives "" too: whatever then uses the path meets
// that failure itself. A relative path starts at the working directory. No Python.
std::string directory_others_may_change(const std::string& path);

}  // namespace common
