/*
 * Splits one progress line of svn checkout or update into its status word and path as views into
 * the line, with no copying. When a byte of 0x80 or more follows the ASCII word characters, the
 * caller is told to let Python's \w decide.
 */
#include "progress_line.hpp"

namespace cvcs {
namespace {

bool ascii_word_char(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

}  // namespace

Progress read_progress_line(std::string_view line, ProgressLine& out) {
    // The "Restored " rule is tested before the word rule, and its state leaves out the blank:
    // "Restored 'x'" gives state "Restored" and path "'x'".
    if (line.substr(0, 9) == "Restored ") {
        out.state = line.substr(0, 8);
        out.path = line.substr(9);
        return Progress::Entry;
    }
    size_t word = 0;
    while (word < line.size() && ascii_word_char(static_cast<unsigned char>(line[word]))) ++word;
    // A byte of 0x80 or more may begin a Unicode word character, which this ASCII test cannot
    // judge.
    if (word < line.size() && static_cast<unsigned char>(line[word]) >= 0x80) return Progress::NeedsPython;
    if (word == 0 || line.substr(word, 4) != "    ") return Progress::None;
    out.state = line.substr(0, word);
    out.path = line.substr(word + 4);
    return Progress::Entry;
}

}  // namespace cvcs
