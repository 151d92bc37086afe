// Paths as git prints them in its listings.
#pragma once

#include <string>
#include <string_view>

namespace common {

// git writes a path that holds special or (with core.quotePath) non-ASCII bytes in C style, inside
// double quotes: "\303\274 \"x\".txt". Returns the bytes of such a path as the file system has them;
// any text that is not one whole quoted path (or holds an escape git does not write) comes back as it
// stands.
std::string git_unquote(std::string_view path);

}  // namespace common
