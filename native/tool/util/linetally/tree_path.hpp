// Paths of report keys relative to the tree cloc was given. Pure C++ on UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace linetally {

// The directory argument as cloc writes it in its keys: without one trailing "/" (cloc drops one).
std::string_view key_root(std::string_view directory);

// The relative path of a report key: the key without its first chars_of(root) + 1 code points, the
// root's own length and one separator. Nothing tests that the key begins with the root.
std::string_view cut_root(std::string_view key, size_t root_chars);

// The prefix a key of the tree `directory` begins with: "\" written "/", one trailing "/" dropped, then "/".
std::string key_prefix(std::string_view directory);

// posixpath.dirname: the text before the last "/", its trailing slashes dropped unless it is all
// slashes.
std::string_view posix_dirname(std::string_view path);

}  // namespace linetally
