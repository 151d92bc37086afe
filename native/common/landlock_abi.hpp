// The Landlock interface of the Subversion driver's launcher: the running kernel's ABI version, how
// the launcher's probe reports it to the driver, and the file-system write rights that version knows.
// Plain C++, no Python. The driver never asks the kernel itself: a seccomp filter that kills on
// Landlock's calls would take the host process with it.
#pragma once

#include <linux/landlock.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

// Headers older than the running kernel lack the later rights.
#ifndef LANDLOCK_ACCESS_FS_REFER
#define LANDLOCK_ACCESS_FS_REFER (1ULL << 13)
#endif
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif

namespace common {

// The lowest ABI that can confine a tool that renames files into place: under version 1 every
// rename or link into another directory is refused, whatever the rules say.
constexpr int kLandlockMinAbi = 2;

// The kernel's Landlock ABI version (1 and up), or -errno: ENOSYS (no such call, or a seccomp filter
// answering so), EOPNOTSUPP (built in but disabled), EPERM (a filter refusing it).
inline int landlock_abi() {
    const long v = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return v < 0 ? -errno : static_cast<int>(v);
}

// The launcher's probe (`cvcs_confine --probe`) answers through its exit status: the ABI version
// (1-99), or 100 + errno where the kernel offers none. `abi_of_probe_status` reads it back (0: not an
// answer of the probe).
inline int probe_status(int abi) {
    if (abi > 0) return abi < 99 ? abi : 99;
    return 100 + (-abi < 155 ? -abi : 155);
}
inline int abi_of_probe_status(int status) {
    if (status <= 0 || status > 255) return 0;
    return status < 100 ? status : -(status - 100);
}

// Every right to create, write, truncate, rename, link or delete a file that `abi` knows. Reading
// and executing are left out: they stay free.
inline std::uint64_t landlock_write_rights(int abi) {
    std::uint64_t rights = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                           LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                           LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                           LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                           LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
    if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3) rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
    return rights;
}

// The rights above that a rule on a single file (not a directory) may grant.
inline std::uint64_t landlock_file_write_rights(int abi) {
    return landlock_write_rights(abi) & (LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_TRUNCATE);
}

}  // namespace common
