// Whole reads and writes over a file descriptor: a call a signal cut short goes on where it stopped.
// No Python: callable without the GIL.
#pragma once

#include <string>
#include <string_view>

namespace common {

// Writes all of `data` to `fd`; 0, or the errno of the write that failed (what was written stays).
int write_all(int fd, std::string_view data);

// Appends what `fd` holds, up to its end, to `into`; 0, or the errno of the read that failed. A
// descriptor opened without blocking that has nothing to give yet (an empty FIFO) ends there.
int read_all(int fd, std::string& into);

}  // namespace common
