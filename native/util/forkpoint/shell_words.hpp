// Splitting one command text into words by POSIX shell rules, the way the standard library's
// shlex.split does with its default settings. Pure C++: UTF-8 text in, words out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace forkpoint {

struct ShellWord {
    std::string text;     // the word with its quotes and escapes removed (UTF-8)
    bool quoted = false;  // some part of it was quoted or backslash-escaped in the command text
};

enum class SplitError { None, NoClosingQuotation, NoEscapedCharacter };

struct SplitResult {
    std::vector<ShellWord> words;
    SplitError error = SplitError::None;
};

// Words are separated by blanks, tabs, CR and LF; single and double quotes group characters and are
// removed; a backslash outside single quotes makes the next character literal (inside double quotes
// only before '"' or '\', else it stays); "#" starts no comment. An unbalanced quote or a trailing
// backslash is an error, as shlex reports it.
SplitResult split_shell_words(std::string_view command);

// True when a word holds a character the shell would act on if the word stood bare on the command
// line (blanks, quotes, operators, expansions, globbing), or is empty.
bool needs_shell_quoting(std::string_view word);

}  // namespace forkpoint
