// Reading the paths git prints: a name holding unusual characters comes in double quotes with C-style
// escapes (\t, \n, \", \\, octal bytes such as \303\244).
#pragma once

#include <string>
#include <string_view>

namespace common {

// The name a git-printed path stands for: a fully quoted text is decoded, anything else (a plain name,
// or a quoted text git could not have written) is returned as it stands.
std::string git_unquote(std::string_view text);

// Length of the quoted name at the start of text, closing quote included; 0 when text does not start
// with a complete quoted name.
size_t git_quoted_length(std::string_view text);

}  // namespace common
