// What the account's cache reads out of svn's error texts (the joined error lines of a run), beyond
// the kind the error table gives them. Pure C++; svn runs with the English locale.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cvcs {

// svn says that a URL does not exist in the revision it read (W170000 / E170000).
bool says_url_missing(std::string_view text);

// The URLs of the externals svn could not place for want of a connection it could open (an account it
// did not hold, among others): each "Unable to connect to a repository at URL '...'" warning of a run
// that failed processing externals (E205011), in the order svn named them.
std::vector<std::string> unreachable_external_urls(std::string_view text);

// svn's errors ("svn: E...") say only that a diff's target exists at neither revision (E160013): at
// least one such error and no other; lines of other programs and svn's warnings do not count.
bool says_only_target_missing(std::string_view text);

}  // namespace cvcs
