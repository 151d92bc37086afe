// The server a URL names, as svn's credential cache tells servers apart: scheme, host and port. Pure
// C++.
#pragma once

#include <string>
#include <string_view>

namespace cvcs {

// "scheme://host:port" of `url`, scheme and host in lower case, the scheme's default port where none
// is written (http 80, https 443, svn 3690), the user information left out; "" for a text that is no
// URL ("scheme://" first).
std::string server_of(std::string_view url);

// Both URLs name one server (server_of, neither "").
bool same_server(std::string_view a, std::string_view b);

}  // namespace cvcs
