// The URL user-information split and the scrub of the password it finds. The rule is the reference
// (urllib.parse splits such URLs otherwise): the user information runs to the last "@" before the
// first "/" after "://". Any break of a property aborts with the input.
#include <string>
#include <string_view>

#include "common/scrub.hpp"
#include "common/url_userinfo.hpp"
#include "fuzz_support.hpp"

namespace {

// Reports the broken property with the whole URL as the input; being noreturn, no later check runs
// once one fails.
[[noreturn]] void fail(const char* what, std::string_view url, const std::string& detail = "") {
    fuzz::differ(what, std::string(url), detail);
}

void check_split(std::string_view url) {
    const common::UrlUserinfo info = common::split_userinfo(url);
    const size_t sep = url.find("://");
    if (!info.present) {
        if (info.has_password || !info.user.empty() || !info.password.empty()) fail("empty split", url);
        if (sep != std::string_view::npos) {
            const std::string_view authority = url.substr(sep + 3, url.find('/', sep + 3) - (sep + 3));
            if (authority.find('@') != std::string_view::npos) fail("missed user information", url);
        }
        if (common::without_password(url) != url) fail("URL without user information changed", url);
        return;
    }
    // A present split starts right after "://" and ends on the "@" that closes the user
    // information.
    if (sep == std::string_view::npos || info.begin != sep + 3 || info.end < info.begin || url[info.end] != '@')
        fail("user information bounds", url);
    const std::string_view userinfo = url.substr(info.begin, info.end - info.begin);
    if (userinfo.find('/') != std::string_view::npos) fail("user information holds \"/\"", url);
    if (info.password.find('/') != std::string_view::npos) fail("password holds \"/\"", url, std::string(info.password));
    const size_t slash = url.find('/', info.end);
    if (url.substr(info.end + 1, slash == std::string_view::npos ? slash : slash - info.end - 1).find('@') !=
        std::string_view::npos)
        fail("not the last \"@\" of the authority", url);
    if (info.user.find(':') != std::string_view::npos) fail("user name holds \":\"", url);
    // The ":" comes back only with has_password, so "u:" (empty password) and "u" stay apart.
    const std::string joined =
        std::string(info.user) + (info.has_password ? ":" + std::string(info.password) : std::string());
    if (joined != userinfo) fail("user and password are not the user information", url, joined);

    const std::string without = common::without_password(url);
    const std::string expected = std::string(url.substr(0, info.begin)) +
                                 (info.has_password && info.user.empty() ? "" : std::string(info.user) + "@") +
                                 std::string(url.substr(info.end + 1));
    if (without != expected) fail("URL without the password", url, without);
    // Splitting the scrubbed URL again must find no password and, if user information remains, the
    // same user.
    const common::UrlUserinfo again = common::split_userinfo(without);
    if (again.has_password || (again.present && again.user != info.user)) fail("password left in the URL", url, without);

    const size_t hash = common::fragment_start(url);
    const size_t next = url.find('#', info.end + 1);
    // The fragment must start at the first "#" after the "@", so a "#" inside the password does
    // not count.
    if (hash != next) fail("fragment start", url);
}

// Every text that shows the URL loses its user information and password once the scrub knows the URL.
void check_scrub(std::string_view url) {
    const common::UrlUserinfo info = common::split_userinfo(url);
    // Only URLs with a non-empty password are checked here.
    if (!info.has_password || info.password.empty()) return;
    // The credentials include the closing "@".
    const std::string credentials = std::string(url.substr(info.begin, info.end - info.begin + 1));
    const std::string password(info.password);
    common::Scrub knowing;
    knowing.add_url(url);
    const std::string shown(url);
    for (const std::string& text : {shown, "'" + shown + "'", "fatal: unable to access '" + shown + "/': denied",
                                    "remote: " + shown + " failed"}) {
        const std::string scrubbed = knowing(text);
        if (scrubbed.find(credentials) != std::string::npos) fail("user information left", url, scrubbed);
        // The bare password is looked for only at the scrub's minimum free-secret length, since a
        // shorter one may occur elsewhere in the text.
        if (password.size() >= common::Scrub::kMinFreeSecret && scrubbed.find(password) != std::string::npos)
            fail("password left", url, scrubbed);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensure_python();
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    check_split(url);
    check_scrub(url);
    return 0;
}
