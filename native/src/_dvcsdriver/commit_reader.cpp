// The commit reader proper: one commit's lines of git show into its buffer map.
#include "commit_reader.hpp"

#include <cctype>

#include "../../common/git_path.hpp"
#include "../../common/pyre.hpp"

namespace dvcs {
namespace {

using common::from_utf8;
using common::is_py_space;
using common::starts_with;

constexpr std::string_view kHyphens = "-----------";  // eleven: the end of the format's message line

bool ascii_word(unsigned char c) { return std::isalnum(c) || c == '_'; }

// The value of a header line "<prefix><value>" (the pattern "^<prefix>(.*)$" on one line).
bool header_value(std::string_view line, std::string_view prefix, std::string_view& value) {
    if (!starts_with(line, prefix)) return false;
    value = line.substr(prefix.size());
    return true;
}

// The committer name without its parenthesised part: the greedy "\(.*\)" removes everything from the
// first "(" to the last ")" after it. The two sides are decoded apart, as the pattern cuts decoded
// text: bytes of a broken sequence on either side must not join into a character neither held.
py::str committer_name(std::string_view name) {
    const auto open = name.find('(');
    const auto close = name.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return from_utf8(name);
    PyObject* joined = PyUnicode_Concat(from_utf8(name.substr(0, open)).ptr(), from_utf8(name.substr(close + 1)).ptr());
    if (!joined) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(joined);
}

py::object to_float(py::handle text) {
    PyObject* value = PyFloat_FromString(text.ptr());
    if (!value) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(value);
}

// A path as git printed it, back to the name the file system has.
py::str path_of(std::string_view printed) {
    if (!common::strip_ascii_ends(printed)) {
        const std::string stripped = common::to_utf8(common::strip_text(from_utf8(printed)));
        return from_utf8(common::git_unquote(stripped));
    }
    return printed.empty() || printed.front() != '"' ? from_utf8(printed) : from_utf8(common::git_unquote(printed));
}

}  // namespace

CommitParser::CommitParser(py::dict datadict, py::object record_type)
    : data_(std::move(datadict)), diff_path_(std::move(record_type)) {}

void CommitParser::feed(py::handle line) {
    std::string scratch;
    const std::string_view text = common::utf8_view(line, scratch);
    if (text.find('\n') != std::string_view::npos) return feed_with_re(line);
    if (!file_flag_) {
        std::string_view value;
        if (header_value(text, "-AUTHOR:", value)) {
            started_ = true;
            data_["author"] = committer_name(value);
            return;
        }
        if (!started_) return;
        if (header_value(text, "-EMAIL:", value)) {
            data_["email"] = from_utf8(value);
            return;
        }
        if (header_value(text, "-TIME:", value)) {
            data_["timestamp"] = to_float(from_utf8(value));
            return;
        }
        if (header_value(text, "-MESSAGE:", value) && common::ends_with(value, kHyphens)) {
            data_["message"] = from_utf8(value.substr(0, value.size() - kHyphens.size()));
            return;
        }
    }
    feed_file_line(line, text);
}

// "^(\w)\s+(.*$)": a status letter, white space, the path.
void CommitParser::feed_file_line(py::handle line, std::string_view text) {
    if (text.size() < 2) return;
    const auto first = static_cast<unsigned char>(text[0]), second = static_cast<unsigned char>(text[1]);
    if (first >= 0x80 || second >= 0x80) return feed_with_re(line);  // Unicode letters and blanks
    if (!ascii_word(first) || !is_py_space(second)) return;
    set_file_flag();
    if (first == 'A' || first == 'D' || first == 'M') add_path(static_cast<char>(first), path_of(text.substr(2)));
}

void CommitParser::feed_with_re(py::handle line) {
    py::str text(line);
    if (!file_flag_) {
        py::object m = common::regex("^-AUTHOR:(.*)$").attr("search")(text);
        if (!m.is_none()) {
            started_ = true;
            data_["author"] = common::re_sub(R"(\(.*\))", py::str(""), m.attr("group")(1));
            return;
        }
        if (!started_) return;
        if (!(m = common::regex("^-EMAIL:(.*)$").attr("search")(text)).is_none()) {
            data_["email"] = m.attr("group")(1);
            return;
        }
        if (!(m = common::regex("^-TIME:(.*)$").attr("search")(text)).is_none()) {
            data_["timestamp"] = to_float(m.attr("group")(1));
            return;
        }
        if (!(m = common::regex("(?ms)^-MESSAGE:(.*)?-----------$").attr("search")(text)).is_none()) {
            py::object subject = m.attr("group")(1);
            data_["message"] = subject.is_none() ? py::str("") : subject;
            return;
        }
    }
    py::object m = common::regex(R"(^(\w)\s+(.*$))").attr("search")(text);
    if (m.is_none()) return;
    set_file_flag();
    const std::string status = common::to_utf8(m.attr("group")(1).attr("strip")());
    if (status == "A" || status == "D" || status == "M")
        add_path(status[0], path_of(common::to_utf8(m.attr("group")(2))));
}

void CommitParser::add_path(char status, py::str path) {
    static PyObject* const states[] = {common::interned("add"), common::interned("del"), common::interned("mod")};
    PyObject* state = states[status == 'A' ? 0 : status == 'D' ? 1 : 2];
    PyObject* args[] = {path.ptr(), state};
    PyObject* entry = PyObject_Vectorcall(diff_path_.ptr(), args, 2, nullptr);
    if (!entry) throw py::error_already_set();
    if (py::len(changed_) == 0) data_["changed_paths"] = changed_;
    const int rc = PyList_Append(changed_.ptr(), entry);
    Py_DECREF(entry);
    if (rc != 0) throw py::error_already_set();
}

}  // namespace dvcs
