// Command building: every token says what it is, so quoting and the option guard happen here and
// nowhere else.
//
//   Command cmd(rules);
//   cmd.word("git").word("log").arg(Rev(from), "..", Rev(to)).word("--").arg(Path(path)).op(Shell::MergeStderr);
//
// A token is built by arg() from pieces: a literal (`const char*`, written as is) or a typed value:
//   Value(v)  any outside value: quoted as one shell word by the rules' value rule;
//   Rev(v)    a revision, branch or range end: refused when it begins with "-", then quoted;
//   Url(v)    a repository URL: refused when it begins with "-", then quoted;
//   Path(v)   a local path: quoted by the rules' path rule (or the object's own path formatter);
//             with Rules::dash_path = DotSlash a relative path beginning with "-" gets "./" first.
// Shell operators are a closed set (op()); fixed words of a command text go in with word().
#pragma once

#include <pybind11/pybind11.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "module_context.hpp"
#include "scrub.hpp"

namespace common {
namespace py = pybind11;

// How a value becomes one shell word.
enum class Quoting {
    Frame,      // double quotes, \ " $ ` escaped (Windows: git's reading of a command line)
    FramePath,  // as Frame, but a path holding "$" goes in single quotes off Windows
    Posix,      // shlex.quote: bare when only safe characters, else single quotes
};

// What the tool does with an operand that looks like an option.
enum class DashPath {
    Keep,      // the tool takes "--" before its paths; the path stays as it is
    DotSlash,  // a relative path beginning with "-" is written "./-..." (tools without "--")
};

enum class Shell { MergeStderr, RedirectOut, Pipe };

struct CommandRules {
    Quoting value = Quoting::Frame;
    Quoting path = Quoting::FramePath;
    DashPath dash_path = DashPath::Keep;
    // When set, Path(v) is formatted by this callable (e.g. a driver's own `_format_path`), whose
    // result is already one quoted word.
    py::object path_formatter;
    // The guard errors: `revision_error("invalid revision: %s")`, `url_error("invalid url: %s")`.
    // Unset kinds (modules without them) make the guard raise ValueError with the same text.
    const ModuleContext* context = nullptr;
    HostError revision_error;
    HostError url_error;
    // Secrets to keep out of a refused URL's message; when `make_scrub` is set it is asked instead,
    // only when a value is refused (building an object's scrub may cost more than the command).
    Scrub scrub;
    std::function<Scrub()> make_scrub;
};

// A piece of one token. Text pieces hold UTF-8 (surrogateescape) bytes.
struct Piece {
    enum Kind { Literal, Value, Rev, Url, Path } kind;
    std::string text;
};

inline Piece Value(std::string_view v) { return {Piece::Value, std::string(v)}; }
inline Piece Rev(std::string_view v) { return {Piece::Rev, std::string(v)}; }
inline Piece Url(std::string_view v) { return {Piece::Url, std::string(v)}; }
inline Piece Path(std::string_view v) { return {Piece::Path, std::string(v)}; }
Piece Value(py::handle v);  // str() of a non-text value (a level, a number)
Piece Rev(py::handle v);
Piece Url(py::handle v);
Piece Path(py::handle v);

class Command {
public:
    explicit Command(CommandRules rules = {});

    // A fixed word, as it stands.
    Command& word(std::string_view fixed);
    Command& words(std::initializer_list<std::string_view> fixed);
    // One token made of the pieces in order (literals as they stand, values quoted by kind).
    template <typename... P>
    Command& arg(const P&... pieces) {
        std::string token;
        (append(token, piece(pieces)), ...);
        tokens_.push_back(std::move(token));
        return *this;
    }
    Command& op(Shell shell);
    // A peg target: the quoted target, "@" and the revision's text ("@" alone when rev is empty).
    Command& peg(const Piece& target, std::string_view rev);
    // Tokens in front (a command prefix such as "git" and its repository options).
    Command& prepend(const std::vector<std::string>& tokens, size_t at = 0);

    const std::vector<std::string>& tokens() const { return tokens_; }
    std::vector<std::string>& tokens() { return tokens_; }
    py::list to_list() const;
    const CommandRules& rules() const { return rules_; }

    // The guard and the quoting, for a value that is not a token of its own command (a text that git
    // hands to a shell, such as a credential helper).
    std::string quoted(const Piece& p) const;
    // The guards alone (for a value checked before an earlier command runs): a NUL in any value, an
    // option-like revision or URL.
    void check(const Piece& p) const;

private:
    static Piece piece(const Piece& p) { return p; }
    static Piece piece(const char* literal) { return {Piece::Literal, literal}; }
    static Piece piece(const std::string& literal) { return {Piece::Literal, literal}; }
    static Piece piece(std::string_view literal) { return {Piece::Literal, std::string(literal)}; }
    void append(std::string& token, const Piece& p) const { token += quoted(p); }
    void guard(const Piece& p) const;

    CommandRules rules_;
    std::vector<std::string> tokens_;
};

// The value as one word by the rule (the one place the quoting rules are chosen).
std::string quote(std::string_view value, Quoting rule);

}  // namespace common
