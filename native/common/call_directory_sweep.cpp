/*
 * Scans a parent directory once for names of held call directories of `kind`, then checks each
 * through a descriptor opened without following links, removing only those owned by this user with
 * mode 0700 whose shared lock no call holds.
 */
#include "call_directory_sweep.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "call_directory.hpp"
#include "fd.hpp"

namespace common {

void sweep_call_directories(const std::string& parent_path, std::string_view kind) {
    // An empty kind would match no name in is_name_of_kind; returning early also skips opening the
    // parent.
    if (kind.empty()) return;
    const Fd parent{::open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (!parent.ok()) return;
    std::vector<std::string> found;
    for (std::string& name : entry_names(parent.get()))
        if (is_name_of_kind(name, kind)) found.push_back(std::move(name));
    const uid_t self = ::geteuid();
    for (const std::string& name : found) {
        const Fd dir{::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
        struct stat st;
        if (!dir.ok() || ::fstat(dir.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != self ||
            (st.st_mode & 07777) != 0700)
            continue;
        // A running call holds its directory under a shared lock from before the name showed its kind.
        if (::flock(dir.get(), LOCK_EX | LOCK_NB) != 0) continue;
        remove_call_directory(parent.get(), name, dir.get());
    }
}

}  // namespace common
