/*
 * Runs patterns through Python's own re module. Each distinct pattern text is compiled once and
 * kept for the life of the process in a map keyed by that text. Match, search and sub all take
 * their compiled object from that map.
 */
#include "pyre.hpp"

#include <unordered_map>

namespace common {

py::object regex(const std::string& pattern) {
    // Leaked on purpose: compiled patterns must not be released after the interpreter is gone.
    static auto* cache = new std::unordered_map<std::string, py::object>();
    auto it = cache->find(pattern);
    // A pattern that fails to compile raises from re.compile and is never stored, so it is tried
    // again on each call.
    if (it != cache->end()) return it->second;
    py::object compiled = py::module_::import("re").attr("compile")(pattern);
    cache->emplace(pattern, compiled);
    return compiled;
}

std::string re_escape(const std::string& text) {
    return py::module_::import("re").attr("escape")(text).cast<std::string>();
}

bool re_match(const std::string& pattern, py::handle text) {
    // match and search return None when nothing matches, so the truth is a result other than None.
    return !regex(pattern).attr("match")(text).is_none();
}

bool re_search(const std::string& pattern, py::handle text) {
    return !regex(pattern).attr("search")(text).is_none();
}

py::object re_sub(const std::string& pattern, py::handle repl, py::handle text) {
    return regex(pattern).attr("sub")(repl, text);
}

}  // namespace common
