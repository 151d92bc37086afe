#include "url_server.hpp"

#include "../../common/text.hpp"

namespace cvcs {
namespace {

std::string_view default_port(std::string_view scheme) {
    if (scheme == "http") return "80";
    if (scheme == "https") return "443";
    if (scheme == "svn") return "3690";
    return "";
}

}  // namespace

std::string server_of(std::string_view url) {
    const size_t sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0) return "";
    const std::string scheme = common::ascii_lower(url.substr(0, sep));
    std::string_view authority = url.substr(sep + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // The user information runs to the last "@" (a password may hold one raw).
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority, port;
    const size_t close = !authority.empty() && authority.front() == '[' ? authority.find(']') : std::string_view::npos;
    const size_t colon = authority.find(':', close == std::string_view::npos ? 0 : close);
    if (colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (port.empty()) port = default_port(scheme);
    return scheme + "://" + common::ascii_lower(host) + ":" + std::string(port);
}

bool same_server(std::string_view a, std::string_view b) {
    const std::string server = server_of(a);
    return !server.empty() && server == server_of(b);
}

}  // namespace cvcs
