// One scrub for every log line, exception text and runner filter that may carry credentials.
//
// A Scrub knows the secrets of one object (a driver's configured password, raw and percent-encoded,
// and the password of any URL it was given) and removes them wherever they stand; after that it
// removes every "user:password@" and the user information of every "scheme://userinfo@". A
// default-constructed Scrub applies the generic rules only.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>
#include <vector>

namespace common {
namespace py = pybind11;

class Scrub {
public:
    Scrub() = default;

    // The secrets of one account: the password raw and percent-encoded (with and without "/" kept),
    // "user:password@" in its percent-encoded form, and the password part of the user information of
    // each URL (raw and percent-decoded). None or empty values add nothing; the user name alone is
    // no secret.
    static Scrub of_account(py::handle user, py::handle password, std::initializer_list<py::handle> urls = {});

    // A further text to remove wherever it stands (ignored when empty).
    Scrub& add_secret(std::string secret);
    // The password of the user information of `url` ("scheme://user:password@host..."), if any.
    Scrub& add_url(std::string_view url);

    std::string operator()(std::string text) const;
    py::str operator()(py::handle text) const;

    // The runner's filter_keywords map: each secret (as a literal pattern) to "", and the generic
    // userinfo pattern to "//".
    py::dict filter_keywords() const;

    const std::vector<std::string>& secrets() const { return secrets_; }

    // Shorter secrets are removed only where they stand as credentials (see add_secret).
    static constexpr size_t kMinFreeSecret = 4;

private:
    std::vector<std::string> secrets_;  // longest first
};

}  // namespace common
