#include "exit_status.hpp"

#include <cctype>
#include <climits>

#include "text.hpp"

namespace common {
namespace {

// A new reference from the C API, or its error raised.
py::object owned(PyObject* result) {
    if (!result) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(result);
}

}  // namespace

ExitStatus ExitStatus::of(py::handle waited) {
    ExitStatus s;
    // bool is an int to Python, but a runner answering True or False reports no exit status.
    if (!waited || !PyLong_Check(waited.ptr()) || PyBool_Check(waited.ptr())) return s;
    // An exact int copy of what an int subclass holds (PyNumber_Index calls none of the subclass's
    // methods): its own __abs__, __str__, __bool__ or comparisons can neither hide the status nor raise.
    const py::object value = owned(PyNumber_Index(waited.ptr()));
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    s.known_ = true;
    s.zero_ = overflow == 0 && v == 0;
    s.signal_ = overflow < 0 || (overflow == 0 && v < 0);
    s.code_ = overflow > 0 || v > INT_MAX ? INT_MAX : overflow < 0 || v < INT_MIN ? INT_MIN : static_cast<int>(v);
    if (overflow == 0) {
        // The magnitude in unsigned arithmetic: -LLONG_MIN does not fit a long long.
        const auto u = static_cast<unsigned long long>(v);
        s.number_ = std::to_string(v < 0 ? 0ULL - u : u);
        return s;
    }
    const py::object magnitude = owned(PyNumber_Absolute(value.ptr()));
    s.number_ = to_utf8(owned(PyObject_Str(magnitude.ptr())));
    return s;
}

std::string ExitStatus::describe() const {
    if (!known_) return "ended without an exit status";
    return signal_ ? "killed by signal " + number_ : "exited with status " + number_;
}

namespace {

// A fixed word of a command ("pull", "submodule", "ls-files"), as no quoted value or option is.
bool plain_word(const std::string& token) {
    if (token.empty() || !std::isalnum(static_cast<unsigned char>(token[0]))) return false;
    for (unsigned char c : token)
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.') return false;
    return true;
}

}  // namespace

std::string command_words(const std::vector<std::string>& tokens) {
    if (tokens.empty()) return {};
    std::string words = tokens[0];
    size_t i = 1;
    while (i < tokens.size() && !plain_word(tokens[i])) ++i;  // "--git-dir=...", "-c" and its value
    for (; i < tokens.size() && plain_word(tokens[i]); ++i) words += " " + tokens[i];
    return words;
}

std::string failure_message(const std::vector<std::string>& tokens, const ExitStatus& status) {
    return command_words(tokens) + " " + status.describe();
}

}  // namespace common
