// cvcs_confine [--temp <temp directory>] <directory> <program> [arguments...]
// cvcs_confine --probe
//
// Executes the program with its arguments unchanged, after the kernel has been told to refuse it,
// and everything it starts, every write outside <directory> and the temporary directory (devices it
// writes to excepted). The Subversion driver runs svn checkout, update and cleanup this way, so
// nothing a repository holds (an external placed through a symbolic link, a target svn reads its own
// way) writes outside the working copy. For "svn checkout" the directory is made first, as svn would
// make it. The temporary directory is named to the program as TMPDIR (svn spills long server replies
// there); where SVN_SSH is not set, it names svn's default ssh tunnel without connection sharing (ssh
// could not make its control socket outside the directories above).
//
// Exit status 125 with a line on stderr when the process cannot be confined (the program is then
// not run), 127 when the program cannot be executed, else the program's own.
//
// --probe asks the kernel for Landlock and answers through the exit status alone (see
// common::probe_status): the driver asks here, in a process of its own, so that a seccomp filter
// that kills on Landlock's calls kills this probe and never the host process.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/landlock_abi.hpp"
#include "confine.hpp"

namespace {

// svn's own default tunnel ("ssh -q --") with ssh's connection sharing off, whatever the user's ssh
// configuration says: a ControlMaster would bind its socket under ~/.ssh.
constexpr const char* kDefaultTunnel = "ssh -q -o ControlMaster=no -o ControlPath=none --";

int usage(const char* self) {
    std::fprintf(stderr, "usage: %s [--temp <directory>] <directory> <program> [arguments...]\n       %s --probe\n",
                 self, self);
    return 125;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--probe") == 0) return common::probe_status(common::landlock_abi());
    int next = 1;
    const char* temp = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "--temp") == 0) {
        temp = argv[2];
        next = 3;
    }
    if (argc - next < 2) return usage(argv[0]);
    const std::string dir = argv[next];
    char** program = argv + next + 1;
    if (program[1] && (std::strcmp(program[1], "checkout") == 0 || std::strcmp(program[1], "co") == 0))
        confine::make_directories(dir);
    std::vector<std::string> writable{dir};
    if (temp) writable.emplace_back(temp);
    std::string error;
    if (!confine::restrict_writes_to(writable, error)) {
        std::fprintf(stderr, "cvcs_confine: cannot confine %s to '%s': %s\n", program[0], dir.c_str(), error.c_str());
        return 125;
    }
    if ((temp && ::setenv("TMPDIR", temp, 1) != 0) || ::setenv("SVN_SSH", kDefaultTunnel, 0) != 0) {
        std::fprintf(stderr, "cvcs_confine: cannot set the environment of %s: %s\n", program[0], std::strerror(errno));
        return 125;
    }
    ::execvp(program[0], program);
    std::fprintf(stderr, "cvcs_confine: cannot run %s: %s\n", program[0], std::strerror(errno));
    return 127;
}
