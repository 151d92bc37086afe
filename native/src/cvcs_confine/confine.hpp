// Confining this process, and everything it then executes, with Landlock: files may be created,
// written, truncated, renamed, linked or deleted only beneath the directories given (and /dev/null,
// /dev/tty written); reading, executing and connecting to sockets stay free.
#pragma once

#include <string>
#include <vector>

namespace confine {

// Makes `dir` with the parents it lacks, as svn checkout makes its target (mode 0777 less the
// umask). A failure is left for the tool to meet and report.
void make_directories(const std::string& dir);

// Restricts the calling thread (before exec: the process) to writes beneath `dirs`. One that cannot
// be opened as a directory gets no rule: nothing may be written there. False with `error` when the
// kernel does not confine; the process is then unchanged.
bool restrict_writes_to(const std::vector<std::string>& dirs, std::string& error);

}  // namespace confine
