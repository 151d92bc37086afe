// cvcs_confine <directory> <program> [arguments...]
//
// Executes the program with its arguments unchanged, after the kernel has been told to refuse it,
// and everything it starts, every write outside <directory> (devices it writes to excepted). The
// Subversion driver runs svn checkout and update this way, so nothing a repository holds (an
// external placed through a symbolic link, a target svn reads its own way) writes outside the
// working copy. For "svn checkout" the directory is made first, as svn would make it.
//
// Exit status 125 with a line on stderr when the process cannot be confined (the program is then
// not run), 127 when the program cannot be executed, else the program's own.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "confine.hpp"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <directory> <program> [arguments...]\n", argv[0]);
        return 125;
    }
    const std::string dir = argv[1];
    if (argc > 3 && (std::strcmp(argv[3], "checkout") == 0 || std::strcmp(argv[3], "co") == 0))
        confine::make_directories(dir);
    std::string error;
    if (!confine::restrict_writes_to(dir, error)) {
        std::fprintf(stderr, "cvcs_confine: cannot confine %s to '%s': %s\n", argv[2], argv[1], error.c_str());
        return 125;
    }
    ::execvp(argv[2], argv + 2);
    std::fprintf(stderr, "cvcs_confine: cannot run %s: %s\n", argv[2], std::strerror(errno));
    return 127;
}
