// The rule a branch name or revision must meet before it is written into a shell command text.
// Pure C++ over code points.
#pragma once

#include <string_view>

namespace forkpoint {

// True when the value cannot change what the command does: it does not begin with "-" or "#", and
// holds no white space (as Python's str.isspace counts it), no control character and none of
// " ' ` \ $ ; & | < > ( ) { } [ ] * ? ! ~ ^ %.
bool command_value_ok(std::u32string_view value);

}  // namespace forkpoint
