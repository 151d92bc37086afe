// Reads the head of one line of "svn blame --verbose": blanks, the revision number, blanks, the author
// (any text without white space), blanks and the date and time, as Python's re reads
//   ^ *[0-9]+ +\S+ +[0-9]{4}-[0-9]{1,2}-[0-9]{1,2} [0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2}
// (svn prints ASCII digits; other Unicode digits are none here). Plain C++, no regex engine per line.
#pragma once

#include <string_view>

namespace cvcs {

struct BlameHead {
    std::string_view head;      // the whole matched head: the same head gives the same record fields
    std::string_view revision;  // digits
    std::string_view author;
    std::string_view datetime;  // "YYYY-M-D h:m:s"
};

// False for a line without such a head (a local change, which no revision owns yet).
bool read_blame_head(std::string_view line, BlameHead& head);

}  // namespace cvcs
