// svn's configuration files (`servers`, `config`) as svn's own parser reads them, for the copies a call
// makes of them and the settings it reads from them. Pure C++.
//
// The parser's rules: carriage returns count for nothing; a byte-order mark may open a file; a line that
// begins with '#' is a comment and one with '[' a section header; any other line that begins in the
// first column is an option, its name up to the first ':' or '=' and its value the rest, both without
// the blanks around them; a line that begins with a blank or a tab and holds more continues the value of
// the option above it, and a blank line ends that value. Section and option names are compared without
// regard to case; a name given twice keeps its last value, and a section given twice is one section.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cvcs {

struct ConfigLine {
    // Invalid: a line svn refuses (an indented one that continues nothing, one without ':' or '=').
    enum Kind { Section, Option, Continuation, Comment, Blank, Invalid };
    Kind kind = Blank;
    std::string_view raw;  // the line as the file holds it, with its line end where it has one
    std::string section;   // the section it stands in (its own for a header), lower-case
    std::string name;      // the option it sets or continues, lower-case ("" for the others)
    std::string value;     // an option's value or a continuation's text, without the blanks around it
};

// Calls `visit` for every line of `text`, in order.
void walk_config(std::string_view text, const std::function<void(const ConfigLine&)>& visit);

// The options of `section` in `text`, each once (its name lower-case, its value with the continuation
// lines joined by a blank, the last one given), in the order they first appear.
std::vector<std::pair<std::string, std::string>> section_options(std::string_view text, std::string_view section);

// What svn reads, run without a configuration directory of its own, from the machine's file (`system`)
// and the user's (`user`) of one name, as one file: the machine's first, the user's after it, a name
// the user sets again taking the user's value; the user's byte-order mark is dropped, as svn reads the
// user's file apart. Where the user's file cannot be read on its own (an option or a continuation before
// its first section header), that file alone: svn refuses it then, and so it does the copy.
std::string merged_config(std::string_view system, std::string_view user);

}  // namespace cvcs
