// Paths of report keys relative to the tree cloc was given. Pure C++ on UTF-8 text.
#pragma once

#include <string_view>

namespace linetally {

// The relative path of a report key: the key without its first chars_of(root) + 1 code points, the
// root's own length and one separator. Nothing tests that the key begins with the root.
std::string_view cut_root(std::string_view key, size_t root_chars);

// posixpath.dirname: the text before the last "/", its trailing slashes dropped unless it is all
// slashes.
std::string_view posix_dirname(std::string_view path);

}  // namespace linetally
