// The scrub: a password it was given is never in its output, whatever the text around it. The input
// gives a user, a password, the password of a URL and a text in which the bytes 1 to 4 stand for the
// password, its %-encoded form, the user and the URL's password, so the fuzzer can put them anywhere.
#include <fuzzer/FuzzedDataProvider.h>

#include "common/scrub.hpp"
#include "common/text.hpp"
#include "fuzz_support.hpp"

namespace py = fuzz::py;

namespace {

std::string utf8(py::handle s) { return common::to_utf8(s); }

void absent(std::string_view what, const std::string& out, const std::string& secret) {
    if (out.find(secret) != std::string::npos)
        fuzz::differ(what, py::repr(py::bytes(out)), "without " + std::string(py::repr(py::bytes(secret))));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensure_python();
    static py::object quote = py::module_::import("urllib.parse").attr("quote");
    static py::object unquote = py::module_::import("urllib.parse").attr("unquote");
    FuzzedDataProvider in(data, size);
    // Settings are text (no lone surrogates); the text scrubbed may hold any bytes, as a command's output.
    const auto setting = [&] {
        const std::string b = in.ConsumeRandomLengthString(24);
        return py::str(py::bytes(b).attr("decode")("utf-8", "replace"));
    };
    const py::str user = setting(), password = setting();
    const std::string url_password = utf8(setting()), host = utf8(setting());
    const std::string raw = in.ConsumeRemainingBytesAsString();

    const std::string pw = utf8(password), pw_quoted = utf8(quote(password, py::arg("safe") = "")),
                      pw_path = utf8(quote(password, py::arg("safe") = "/")), name = utf8(user);
    const std::string userinfo = name + ":" + url_password;
    const std::string url = "https://" + userinfo + "@" + host;
    std::string text;
    for (char c : raw) {
        switch (c) {
        case 1: text += pw; break;
        case 2: text += pw_quoted; break;
        case 3: text += name; break;
        case 4: text += url_password; break;
        default: text += c;
        }
    }
    const py::str url_text = common::from_utf8(url);
    const common::Scrub scrub = common::Scrub::of_account(user, password, {url_text});
    const std::string out = utf8(scrub(common::from_utf8(text)));

    const size_t min = common::Scrub::kMinFreeSecret;
    if (pw.size() >= min) {
        absent("the password", out, pw);
        absent("the %-encoded password", out, pw_quoted);
        absent("the %-encoded password, / kept", out, pw_path);
    }
    if (!pw.empty() && !name.empty())
        absent("the %-encoded credentials", out, utf8(quote(user, py::arg("safe") = "")) + ":" + pw_quoted + "@");
    // The URL's password, where the URL leaves no doubt which it is: no "/" or "@" in it, nor an "@" in
    // the rest of the authority (a "#" or "?" before the authority's last "@" is the password's).
    const bool plain = url_password.find_first_of("/@") == std::string::npos && name.find_first_of("/@:") == std::string::npos &&
                       host.substr(0, host.find('/')).find('@') == std::string::npos;
    if (plain && !url_password.empty()) {
        absent("the URL's user information", out, userinfo + "@");
        if (url_password.size() >= min) {
            absent("the URL's password", out, url_password);
            const std::string decoded = utf8(unquote(common::from_utf8(url_password)));
            if (decoded.size() >= min) absent("the URL's password, decoded", out, decoded);
        }
    }
    return 0;
}
