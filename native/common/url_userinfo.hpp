// The user information of a URL ("scheme://user:password@host/..."), split in this one place for every
// module. Pure C++.
//
// It runs to the last "@" of the authority, the text between the first "://" and the next "/". A "#" or
// "?" before that "@" is part of it (a password may hold them raw), never the start of a fragment or a
// query. A raw "/" in a password cannot be told from the path: the authority ends there, and such a URL
// has no user information.
#pragma once

#include <string>
#include <string_view>

namespace common {

struct UrlUserinfo {
    bool present = false;       // "scheme://" is followed by user information and its "@"
    bool has_password = false;  // the user information holds a ":"
    std::string_view user;      // as written (percent-encoded), up to the first ":"
    std::string_view password;  // as written, after that ":"; empty without one
    size_t begin = 0;           // the user information is url[begin, end); url[end] is its "@"
    size_t end = 0;
};

// The views point into `url`.
UrlUserinfo split_userinfo(std::string_view url);

// The URL without ":password": the user name and its "@" stay ("https://ann@host/r"), and with an empty
// user name the "@" goes too. A URL without a password comes back unchanged.
std::string without_password(std::string_view url);

// Where the URL's "#" suffix begins: the first "#" after the user information; npos without one.
size_t fragment_start(std::string_view url);

}  // namespace common
