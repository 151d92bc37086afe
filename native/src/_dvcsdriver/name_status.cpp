#include "name_status.hpp"

#include <cctype>

#include "../../common/git_path.hpp"
#include "../../common/pyre.hpp"
#include "../../common/text.hpp"

namespace dvcs {
namespace {

using common::from_utf8;
using common::git_unquote;
using common::is_py_space;
using common::to_utf8;

// The plain entry and the rename entry of the listing.
constexpr const char* kPatternAll = R"(^(\w)\s+(.*$))";
constexpr const char* kRenamePattern = R"(^(R)\d+\s+(.*?)\s+(.*$))";

py::str path_text(std::string_view raw) { return from_utf8(git_unquote(raw)); }

// The path `part` of the line whose bytes are `bytes`: cut from the line itself when that is ASCII text
// (the common case, no decoding), else decoded.
py::object path_text(py::handle line, std::string_view bytes, std::string_view part) {
    const bool own_bytes = PyUnicode_Check(line.ptr()) && PyUnicode_IS_ASCII(line.ptr()) &&
                           bytes.data() == PyUnicode_DATA(line.ptr());
    if (!own_bytes || (!part.empty() && part.front() == '"')) return path_text(part);
    const Py_ssize_t begin = part.data() - bytes.data();
    PyObject* sub = PyUnicode_Substring(line.ptr(), begin, begin + static_cast<Py_ssize_t>(part.size()));
    if (!sub) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(sub);
}

// A path group of a pattern match, stripped the way Python strips.
py::str path_text(py::handle group) {
    const std::string raw = to_utf8(common::strip_text(group));
    return path_text(std::string_view(raw));
}

// One path `part` of the line, stripped the way Python strips (a non-ASCII end may be a Unicode blank).
py::object stripped_path(py::handle line, std::string_view bytes, std::string_view part) {
    std::string_view path = part;
    if (common::strip_ascii_ends(path)) return path_text(line, bytes, path);
    const py::str text = from_utf8(path);
    return path_text(py::handle(text));
}

}  // namespace

NameStatusReader::NameStatusReader(py::object record_type)
    : record_type_(std::move(record_type)), add_("add"), del_("del"), mod_("mod"), rename_("rename") {}

void NameStatusReader::feed(py::handle line, py::list& files) {
    std::string scratch;
    const std::string_view s = common::utf8_view(line, scratch);
    if (s.empty()) return;
    // A line feed inside a line (a host's runner may leave one) ends the patterns' "$": not git's layout.
    if (s.find('\n') != std::string_view::npos) return by_pattern(line, files);
    const char letter = s[0];
    if (letter != 'A' && letter != 'D' && letter != 'M' && letter != 'R') {
        // Neither pattern yields one of the table's letters for any other first character.
        return;
    }
    if (s.size() >= 2 && is_py_space(static_cast<unsigned char>(s[1]))) {
        return append(files, stripped_path(line, s, s.substr(1)), letter);
    } else if (letter == 'R' && s.size() >= 2 && std::isdigit(static_cast<unsigned char>(s[1]))) {
        // "R<score>\t<old>\t<new>": split at the tabs, so blanks inside the paths survive.
        size_t i = 1;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        if (i < s.size() && s[i] == '\t') {
            const std::string_view rest = s.substr(i + 1);
            const size_t tab = rest.find('\t');
            if (tab != std::string_view::npos) {
                py::list pair;
                pair.append(stripped_path(line, s, rest.substr(0, tab)));
                pair.append(stripped_path(line, s, rest.substr(tab + 1)));
                return append(files, pair, 'R');
            }
        }
    }
    by_pattern(line, files);
}

// The driver's own patterns, for lines outside the shapes git prints.
void NameStatusReader::by_pattern(py::handle line, py::list& files) {
    py::object m = common::regex(kPatternAll).attr("search")(line);
    if (!m.is_none()) {
        const std::string letter(common::strip(to_utf8(m.attr("group")(1))));
        if (letter.size() == 1) append(files, path_text(m.attr("group")(2)), letter[0]);
        return;
    }
    m = common::regex(kRenamePattern).attr("search")(line);
    if (m.is_none()) return;
    py::list pair;
    pair.append(path_text(m.attr("group")(2)));
    pair.append(path_text(m.attr("group")(3)));
    append(files, pair, 'R');
}

void NameStatusReader::append(py::list& files, py::handle path, char letter) {
    const py::str* state = nullptr;
    switch (letter) {
        case 'A': state = &add_; break;
        case 'D': state = &del_; break;
        case 'M': state = &mod_; break;
        case 'R': state = &rename_; break;
        default: return;  // copies, type changes, unmerged paths: no entry
    }
    PyObject* args[] = {path.ptr(), state->ptr()};
    PyObject* record = PyObject_Vectorcall(record_type_.ptr(), args, 2, nullptr);
    if (!record) throw py::error_already_set();
    const int failed = PyList_Append(files.ptr(), record);
    Py_DECREF(record);
    if (failed) throw py::error_already_set();
}

}  // namespace dvcs
