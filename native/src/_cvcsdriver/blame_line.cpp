#include "blame_line.hpp"

#include "reader_text.hpp"

namespace cvcs {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

size_t count_digits(std::string_view s, size_t i, size_t max) {
    size_t n = 0;
    while (i + n < s.size() && n < max && is_digit(s[i + n])) ++n;
    return n;
}

}  // namespace

bool read_blame_head(std::string_view line, BlameHead& h) {
    size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t rev = i;
    while (i < line.size() && is_digit(line[i])) ++i;
    if (i == rev || i >= line.size() || line[i] != ' ') return false;
    h.revision = line.substr(rev, i - rev);
    while (i < line.size() && line[i] == ' ') ++i;
    // \S+ then " +": the author runs to the next blank and may hold no other white space.
    const size_t author = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i == author || i >= line.size()) return false;
    h.author = line.substr(author, i - author);
    if (!text::no_space(h.author)) return false;
    while (i < line.size() && line[i] == ' ') ++i;
    // \d{4}-\d{1,2}-\d{1,2} \d{1,2}:\d{1,2}:\d{1,2}: each field takes the digits there are, at most
    // two, and needs its separator right after them.
    const size_t date = i;
    size_t n = count_digits(line, i, 4);
    if (n != 4) return false;
    i += 4;
    const char seps[] = {'-', '-', ' ', ':', ':'};
    for (char sep : seps) {
        if (i >= line.size() || line[i] != sep) return false;
        ++i;
        n = count_digits(line, i, 2);
        if (n == 0) return false;
        i += n;
    }
    h.datetime = line.substr(date, i - date);
    h.head = line.substr(0, i);
    return true;
}

}  // namespace cvcs
