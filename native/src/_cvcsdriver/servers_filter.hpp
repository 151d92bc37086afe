// svn's `servers` settings (the machine's and the user's) as the call's configuration directory carries
// them: without the settings that keep credentials out of svn's cache. Pure C++.
//
// Those settings govern the user's own cache; the call's directory is a cache of the call's alone
// (0700, removed with the call), and svn takes a group's setting over the `[global]` one the fill run
// names on its command line. Every other line (proxies, certificates, timeouts, the groups themselves)
// stays as the user wrote it.
#pragma once

#include <string>
#include <string_view>

namespace cvcs {

// `text` with every store-passwords, store-auth-creds and store-plaintext-passwords option, and the
// continuation lines of its value, emptied in every section but [groups] (whose option names are
// group names), read as svn's parser reads it (config_file.hpp). Emptied lines stay as empty lines, so
// svn's messages about the file name the lines the user wrote.
std::string without_storage_settings(std::string_view text);

}  // namespace cvcs
