// The lines of an svn:externals property as svn itself reads them, and the absolute URL of each
// relative form. Plain C++.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cvcs {

struct ExternalItem {
    std::string target;    // relative to the defining directory, "/"-separated, no "." or ".." part
    std::string url;       // as written, without its peg (absolute, or ^/ ../ // / relative)
    std::string peg;       // the text after the URL's "@" ("" for none)
    std::string revision;  // the text of -r ("" for none)
    // Every word of the line but the revision's, as written: the places a reader of the line could
    // take for the target, however it chose the form.
    std::vector<std::string> places;
};

// The items of one property value, in order. False with `error` naming the line svn refuses (too
// few or too many words, a target that is absolute or goes up with "..", a relative URL in the old
// "target URL" form).
bool read_externals(std::string_view value, std::vector<ExternalItem>& items, std::string& error);

// Whether svn could place an external at `word` taken as a target (relative, not going up).
bool might_be_target(const std::string& word);

// The absolute URL of `url` written in a definition on a directory at `dir_url` of the repository
// at `root_url`. False when svn could not resolve it either ("../" past the host, an unknown form).
bool resolve_external_url(const std::string& url, const std::string& dir_url, const std::string& root_url,
                          std::string& resolved);

}  // namespace cvcs
