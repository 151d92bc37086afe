#include "url_userinfo.hpp"

namespace common {

UrlUserinfo split_userinfo(std::string_view url) {
    UrlUserinfo out;
    const size_t sep = url.find("://");
    if (sep == std::string_view::npos) return out;
    const size_t begin = sep + 3;
    const size_t slash = url.find('/', begin);
    const std::string_view authority = url.substr(begin, slash == std::string_view::npos ? slash : slash - begin);
    const size_t at = authority.rfind('@');
    if (at == std::string_view::npos) return out;
    const std::string_view userinfo = authority.substr(0, at);
    out.present = true;
    out.begin = begin;
    out.end = begin + at;
    const size_t colon = userinfo.find(':');
    out.user = userinfo.substr(0, colon);
    if (colon != std::string_view::npos) {
        out.has_password = true;
        out.password = userinfo.substr(colon + 1);
    }
    return out;
}

std::string without_password(std::string_view url) {
    const UrlUserinfo info = split_userinfo(url);
    if (!info.has_password) return std::string(url);
    std::string out(url.substr(0, info.begin));
    if (!info.user.empty()) {
        out += info.user;
        out += '@';
    }
    out += url.substr(info.end + 1);
    return out;
}

size_t fragment_start(std::string_view url) {
    const UrlUserinfo info = split_userinfo(url);
    return url.find('#', info.present ? info.end + 1 : 0);
}

}  // namespace common
