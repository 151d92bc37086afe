// One scrub for every log line and exception text that may carry repository credentials.
#pragma once

#include <string>
#include <string_view>

namespace common {

// Removes every occurrence of the configured credential text (may be empty), every "user:password@"
// and the user information of every "scheme://userinfo@" in text.
std::string scrub_credentials(std::string text, std::string_view auth_info = {});

}  // namespace common
