/*
 * Turns typed pieces into shell tokens: quote() refuses NUL and picks one quoting function per
 * rule, quoted() sends each piece kind to its rule, and guard() refuses revisions and URLs that
 * begin with "-" before quoting. check() runs the same refusals without building a token, so a
 * value can be rejected before an earlier command runs.
 */
#include "command.hpp"

#include "no_nul.hpp"
#include "shell_quote.hpp"
#include "text.hpp"

namespace common {

std::string quote(std::string_view value, Quoting rule) {
    refuse_nul(value);  // every outside value is quoted here, most before anything of their call runs
    switch (rule) {
        case Quoting::Frame: return quote_word(value);
        case Quoting::FramePath: return quote_path(value);
        case Quoting::Posix: return quote_shlex(value);
    }
    // Reached only for a value outside the three enumerators, which falls back to Frame quoting.
    return quote_word(value);
}

Piece Value(py::handle v) { return {Piece::Value, to_utf8(v)}; }
Piece Rev(py::handle v) { return {Piece::Rev, to_utf8(v)}; }
Piece Url(py::handle v) { return {Piece::Url, to_utf8(v)}; }
Piece Path(py::handle v) { return {Piece::Path, to_utf8(v)}; }

Command::Command(CommandRules rules) : rules_(std::move(rules)) {}

Command& Command::word(std::string_view fixed) {
    tokens_.emplace_back(fixed);
    return *this;
}

Command& Command::words(std::initializer_list<std::string_view> fixed) {
    for (auto w : fixed) tokens_.emplace_back(w);
    return *this;
}

Command& Command::op(Shell shell) {
    switch (shell) {
        case Shell::MergeStderr: return word("2>&1");
        case Shell::RedirectOut: return word(">");
        case Shell::Pipe: return word("|");
    }
    // A value outside the enumerators adds no token.
    return *this;
}

Command& Command::peg(const Piece& target, std::string_view rev) {
    tokens_.push_back(quoted(target) + "@" + std::string(rev));
    return *this;
}

Command& Command::prepend(const std::vector<std::string>& tokens, size_t at) {
    // An index past the end is clamped, so the tokens then go at the back.
    if (at > tokens_.size()) at = tokens_.size();
    tokens_.insert(tokens_.begin() + static_cast<std::ptrdiff_t>(at), tokens.begin(), tokens.end());
    return *this;
}

py::list Command::to_list() const {
    py::list out;
    for (const auto& t : tokens_) out.append(from_utf8(t));
    return out;
}

void Command::check(const Piece& p) const {
    if (p.kind != Piece::Literal) refuse_nul(p.text);
    guard(p);
}

void Command::guard(const Piece& p) const {
    // Example: Rev("-x") and Url("-x") go on to be refused; Path("-x") and Rev("x") return here.
    if ((p.kind != Piece::Rev && p.kind != Piece::Url) || !starts_with(p.text, "-")) return;
    const bool rev = p.kind == Piece::Rev;
    const std::string msg = (rev ? "invalid revision: " : "invalid url: ") + p.text;
    const HostError kind = rev ? rules_.revision_error : rules_.url_error;
    const Scrub scrub = rules_.make_scrub ? rules_.make_scrub() : rules_.scrub;
    // If raise() returns, or the context or kind is unset, the ValueError below is raised with the
    // scrubbed message.
    if (rules_.context && kind) rules_.context->raise(kind, msg, scrub);
    PyErr_SetObject(PyExc_ValueError, from_utf8(scrub(msg)).ptr());
    throw py::error_already_set();
}

std::string Command::quoted(const Piece& p) const {
    switch (p.kind) {
        case Piece::Literal: return p.text;
        case Piece::Value: return quote(p.text, rules_.value);
        case Piece::Rev:
        // Rev and Url share one guard and, once it passes, are quoted by the value rule.
        case Piece::Url: guard(p); return quote(p.text, rules_.value);
        case Piece::Path: {
            std::string path = p.text;
            // Example: with DotSlash, "-f" becomes "./-f" before it is formatted or quoted.
            if (rules_.dash_path == DashPath::DotSlash && starts_with(path, "-")) path = "./" + path;
            // The formatter's result goes in as returned, without passing through quote().
            if (rules_.path_formatter) return to_utf8(rules_.path_formatter(from_utf8(path)));
            return quote(path, rules_.path);
        }
    }
    return p.text;
}

}  // namespace common
