// Quoting of values inserted into command lines, so each reaches the tool as one literal word.
#pragma once

#include <string>
#include <string_view>

namespace common {

// True when the interpreter's platform name starts with "win" or "Win" (read at call time).
bool is_windows();

// The value as one word for /bin/sh: double quotes, with \ " $ ` escaped by a backslash.
std::string quote_posix(std::string_view value);
// The value as one word of a Windows command line, read the way git reads it: double quotes, a quote
// inside written as \", and backslashes doubled where they precede a quote or the closing quote.
std::string quote_windows(std::string_view value);
// The rule of the current platform.
std::string quote_word(std::string_view value);

// A path as one word: off Windows a path holding "$" goes in single quotes ('\'' for a quote inside),
// any other path takes the rule above.
std::string quote_path(std::string_view path);

// Python's shlex.quote: the value bare when it holds only [A-Za-z0-9@%+=:,./_-] (and is not empty),
// else in single quotes with '\'' for a quote inside.
std::string quote_shlex(std::string_view value);

}  // namespace common
