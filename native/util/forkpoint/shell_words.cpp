/*
 * Reads a command text one byte at a time through a four-state machine (between words, bare word,
 * single quotes, double quotes), building each word's text and noting whether any part of it was
 * quoted or escaped. needs_shell_quoting then tells the runner which of those quoted words must be
 * quoted again before the shell sees them.
 */
#include "shell_words.hpp"

namespace forkpoint {
namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

SplitResult split_shell_words(std::string_view command) {
    SplitResult out;
    // Each state of the reader: between words, inside a bare word, inside quotes. `escaped_from`
    // remembers where a backslash was read so the next character goes back there.
    enum class State { Between, Word, Single, Double };
    State state = State::Between;
    ShellWord word;
    // Kept apart from word.text being empty, so a quoted empty string still makes a word: `a ''`
    // gives "a" and an empty, quoted word.
    bool in_word = false;

    auto emit = [&] {
        out.words.push_back(std::move(word));
        word = ShellWord{};
        in_word = false;
    };

    const size_t n = command.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = command[i];
        switch (state) {
        case State::Between:
        case State::Word:
            // A run of separators ends at most one word, because in_word is false after the first,
            // so "a   b" gives only "a" and "b".
            if (is_separator(c)) {
                if (in_word) emit();
                state = State::Between;
            } else if (c == '\\') {
                if (i + 1 >= n) {
                    out.error = SplitError::NoEscapedCharacter;
                    return out;
                }
                word.text += command[++i];
                word.quoted = true;
                in_word = true;
                state = State::Word;
            } else if (c == '\'') {
                // The word starts at the opening quote even if nothing follows, which is how `""`
                // yields an empty word.
                word.quoted = in_word = true;
                state = State::Single;
            } else if (c == '"') {
                word.quoted = in_word = true;
                state = State::Double;
            } else {
                word.text += c;
                in_word = true;
                state = State::Word;
            }
            break;
        case State::Single:
            // A closing quote goes back to a bare word, not between words, so `ab'c d'e` stays one
            // word "abc de".
            if (c == '\'') state = State::Word;
            else word.text += c;
            break;
        case State::Double:
            if (c == '"') {
                state = State::Word;
            } else if (c == '\\') {
                if (i + 1 >= n) {
                    out.error = SplitError::NoEscapedCharacter;
                    return out;
                }
                const char next = command[++i];
                // Only '"' and '\' lose their backslash here: `"a\"b"` gives a"b, while `"a\nb"`
                // keeps both characters, backslash and n.
                if (next != '"' && next != '\\') word.text += '\\';
                word.text += next;
            } else {
                word.text += c;
            }
            break;
        }
    }
    // An unclosed quote returns the error together with the words read so far; command_words
    // throws before using them.
    if (state == State::Single || state == State::Double) {
        out.error = SplitError::NoClosingQuotation;
        return out;
    }
    if (in_word) emit();
    return out;
}

bool needs_shell_quoting(std::string_view word) {
    // An empty word standing bare would vanish from the command line.
    if (word.empty()) return true;
    for (unsigned char c : word) {
        // Control characters, tab and newline among them, always count as needing quotes.
        if (c < 0x20 || c == 0x7f) return true;
        switch (c) {
        case ' ': case '"': case '\'': case '`': case '\\': case '$': case ';': case '&': case '|':
        case '<': case '>': case '(': case ')': case '{': case '}': case '[': case ']': case '*':
        case '?': case '!': case '~': case '#':
            return true;
        default:
            break;
        }
    }
    return false;
}

}  // namespace forkpoint
