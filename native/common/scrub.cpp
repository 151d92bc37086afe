#include "scrub.hpp"

#include <cctype>

#include "text.hpp"

namespace common {
namespace {

// Characters that end a user-information run: URL delimiters, quotes and blanks around it in messages.
bool ends_userinfo(char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '/' || c == '@' || c == '\'' || c == '"' ||
           c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '`';
}

// Drops "userinfo@" right after each "://".
std::string drop_url_userinfo(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    for (size_t hit; (hit = text.find("://", pos)) != std::string::npos;) {
        size_t start = hit + 3, end = start;
        while (end < text.size() && !ends_userinfo(text[end])) ++end;
        out.append(text, pos, start - pos);
        pos = (end < text.size() && text[end] == '@' && end > start) ? end + 1 : start;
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

}  // namespace

std::string scrub_credentials(std::string text, std::string_view auth_info) {
    if (!auth_info.empty()) text = replace_all(std::move(text), auth_info, "");
    return drop_user_password(drop_url_userinfo(text));
}

}  // namespace common
