#include "exit_status.hpp"

#include <cctype>
#include <climits>

#include "text.hpp"

namespace common {

ExitStatus ExitStatus::of(py::handle waited) {
    ExitStatus s;
    // bool is an int to Python, but a runner answering True or False reports no exit status.
    if (!waited || !PyLong_Check(waited.ptr()) || PyBool_Check(waited.ptr())) return s;
    s.known_ = true;
    const int sign = PyObject_RichCompareBool(waited.ptr(), py::int_(0).ptr(), Py_LT) == 1 ? -1 : 1;
    if (PyErr_Occurred()) throw py::error_already_set();
    s.signal_ = sign < 0;
    s.zero_ = !PyObject_IsTrue(waited.ptr());
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(waited.ptr(), &overflow);
    if (value == -1 && PyErr_Occurred()) throw py::error_already_set();
    s.code_ = overflow > 0 || value > INT_MAX ? INT_MAX : overflow < 0 || value < INT_MIN ? INT_MIN : static_cast<int>(value);
    s.number_ = to_utf8(py::str(py::reinterpret_steal<py::object>(PyNumber_Absolute(waited.ptr()))));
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
