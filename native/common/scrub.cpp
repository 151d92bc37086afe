#include "scrub.hpp"

#include <algorithm>
#include <cctype>

#include "pyre.hpp"
#include "text.hpp"
#include "url_userinfo.hpp"

namespace common {
namespace {

// Characters that end a user-information run: URL delimiters, quotes and blanks around it in messages.
bool ends_userinfo(char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '/' || c == '@' || c == '\'' || c == '"' ||
           c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '`';
}

// Drops "userinfo@" right after each "://". The user information ends at the last "@" before the
// host's end, so a raw "@" inside a password does not leave its tail behind.
std::string drop_url_userinfo(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    for (size_t hit; (hit = text.find("://", pos)) != std::string::npos;) {
        const size_t start = hit + 3;
        size_t end = start, last_at = std::string::npos;
        while (end < text.size() && (text[end] == '@' || !ends_userinfo(text[end]))) {
            if (text[end] == '@') last_at = end;
            ++end;
        }
        out.append(text, pos, start - pos);
        pos = (last_at != std::string::npos && last_at > start) ? last_at + 1 : start;
    }
    out.append(text, pos, std::string::npos);
    return out;
}

// Drops every "user:password@" word, wherever it stands.
std::string drop_user_password(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    for (size_t at; (at = text.find('@', pos)) != std::string::npos;) {
        size_t start = at;
        while (start > pos && !ends_userinfo(text[start - 1])) --start;
        const bool has_colon = text.find(':', start) < at;
        out.append(text, pos, (has_colon ? start : at + 1) - pos);
        pos = at + 1;
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string generic(std::string text) { return drop_user_password(drop_url_userinfo(text)); }

// Removes every occurrence of `secret`, including those that removing others forms ("paspasswordsword"
// loses "password" twice): the output is built up and the secret cut off its end as soon as it ends
// there. True when anything was removed.
bool remove_all(std::string& text, const std::string& secret) {
    size_t at = text.find(secret);
    if (at == std::string::npos) return false;
    std::string out(text, 0, at);
    for (size_t i = at; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == secret.back() && ends_with(out, secret)) out.resize(out.size() - secret.size());
    }
    text = std::move(out);
    return true;
}

py::object url_quote(py::handle text, const char* safe) {
    return py::module_::import("urllib.parse").attr("quote")(text, py::arg("safe") = safe);
}

}  // namespace

Scrub Scrub::of_account(py::handle user, py::handle password, std::initializer_list<py::handle> urls) {
    Scrub s;
    if (is_set(password)) {
        s.add_secret(to_utf8(password));
        s.add_secret(to_utf8(url_quote(password, "")));
        s.add_secret(to_utf8(url_quote(password, "/")));
        if (is_set(user))
            s.add_secret(to_utf8(url_quote(user, "")) + ":" + to_utf8(url_quote(password, "")) + "@");
    }
    for (py::handle url : urls)
        if (PyUnicode_Check(url.ptr())) s.add_url(to_utf8(url));
    return s;
}

Scrub& Scrub::add_secret(std::string secret) {
    // A free-standing secret of one to three characters would be cut out of every word that holds it
    // and leave messages unreadable; such a password still goes wherever it stands as credentials
    // ("user:pw@", a URL's userinfo) by the rules below.
    if (secret.size() < kMinFreeSecret && !ends_with(secret, "@")) return *this;
    if (std::find(secrets_.begin(), secrets_.end(), secret) != secrets_.end()) return *this;
    secrets_.push_back(std::move(secret));
    std::stable_sort(secrets_.begin(), secrets_.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return *this;
}

Scrub& Scrub::add_url(std::string_view url) {
    const UrlUserinfo userinfo = split_userinfo(url);
    if (!userinfo.has_password) return *this;
    const std::string password(userinfo.password);
    add_secret(std::string(url.substr(userinfo.begin, userinfo.end - userinfo.begin)) + "@");
    add_secret(password);
    add_secret(to_utf8(py::module_::import("urllib.parse").attr("unquote")(from_utf8(password))));
    return *this;
}

std::string Scrub::operator()(std::string text) const {
    // Taking out one secret, or the user information of a URL, can join what stood around it into a
    // secret again: repeat until a round removes nothing (each round that removes shrinks the text).
    for (bool removed = true; removed;) {
        removed = false;
        for (const auto& secret : secrets_) removed = remove_all(text, secret) || removed;
        std::string rest = generic(text);
        removed = removed || rest.size() != text.size();
        text = std::move(rest);
    }
    return text;
}

py::str Scrub::operator()(py::handle text) const { return from_utf8((*this)(to_utf8(text))); }

py::dict Scrub::filter_keywords() const {
    // Secrets first: the generic pattern stops at the first "@", which would leave the tail of a
    // password holding "@" behind for the secret's own entry to miss.
    py::dict out;
    for (const auto& secret : secrets_) out[py::str(re_escape(secret))] = "";
    out[py::str(R"(//\w+:.*?@+)")] = "//";
    return out;
}

}  // namespace common
