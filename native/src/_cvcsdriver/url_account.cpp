#include "url_account.hpp"

namespace cvcs {

UrlAccount split_url_account(std::string_view url) {
    UrlAccount out;
    out.url = std::string(url);
    const size_t sep = url.find("://");
    if (sep == std::string_view::npos) return out;
    const size_t start = sep + 3;
    const size_t end = std::min(url.find_first_of("/?#", start), url.size());
    const std::string_view authority = url.substr(start, end - start);
    const size_t at = authority.rfind('@');
    if (at == std::string_view::npos) return out;
    const std::string_view userinfo = authority.substr(0, at);
    const size_t colon = userinfo.find(':');
    if (colon == std::string_view::npos) return out;
    out.user = std::string(userinfo.substr(0, colon));
    out.password = std::string(userinfo.substr(colon + 1));
    out.has_password = true;
    out.url = std::string(url.substr(0, start)) + out.user + std::string(url.substr(start + at));
    return out;
}

}  // namespace cvcs
