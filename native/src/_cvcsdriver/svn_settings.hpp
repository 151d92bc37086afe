// The svn settings a run reads where it is given no configuration directory of its own: the machine's
// (/etc/subversion) and the user's (~/.subversion). A run given one (--config-dir) reads that directory
// alone, so a call that makes one carries both into it.
#pragma once

#include <string>

#include "driver.hpp"

namespace cvcs {

// The user's svn configuration directory as svn finds it: .subversion in $HOME, else in the account's
// home directory; "" where there is none.
std::string user_config_dir();

// The regular file `path` (links followed) whole into `text`; false where it does not exist or is no
// regular file. Another failure is the OSError open() or read() would raise, naming `path`.
bool read_settings_file(const std::string& path, std::string& text);

// What svn reads for its configuration file `name` ("servers", "config"): the machine's and the user's,
// merged as svn merges them (merged_config). False where neither exists.
bool settings_text(const char* name, std::string& text);

}  // namespace cvcs
