// The account written into a repository URL ("scheme://user:password@host/..."). Pure C++.
#pragma once

#include <string>
#include <string_view>

namespace cvcs {

struct UrlAccount {
    std::string url;       // the URL without ":password" (a user name stays: svn+ssh logs in with it)
    std::string user;      // percent-encoded, as written
    std::string password;  // percent-encoded, as written; empty when the URL carries none
    bool has_password = false;
};

UrlAccount split_url_account(std::string_view url);

}  // namespace cvcs
