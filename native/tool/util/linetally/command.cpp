#include "command.hpp"

#include <string>

#include "../../../common/text.hpp"
#include "linetally.hpp"

namespace linetally {
namespace {

// A path as one shell word: as it stands when it holds only safe characters.
std::string path_word(py::handle path) {
    return common::to_utf8(py::module_::import("shlex").attr("quote")(path));
}

std::string out_token(py::handle report) { return "--out=" + path_word(report); }

py::list to_list(std::initializer_list<std::string> tokens) {
    py::list out;
    for (const std::string& t : tokens) out.append(common::from_utf8(t));
    return out;
}

}  // namespace

py::list by_file_command(py::handle directory, py::handle report) {
    return to_list({"cloc", path_word(directory), "--by-file", "--skip-uniqueness", "--json", "--quiet",
                    "--read-binary-files", out_token(report)});
}

py::list by_language_command(py::handle directory, py::handle report) {
    return to_list({"cloc", path_word(directory), "--skip-uniqueness", "--json", "--quiet", "--read-binary-files",
                    out_token(report)});
}

py::list diff_command(py::handle current, py::handle last, py::handle report) {
    return to_list({"cloc", "--diff", path_word(current), path_word(last), "--by-file", "--json", "--quiet",
                    "--read-binary-files", "--skip-uniqueness", out_token(report)});
}

py::str lang_filter_token(const char* option, py::handle languages) {
    const std::string names = common::to_utf8(languages);
    if (names.find_first_of("\"$`\\") == std::string::npos) return common::from_utf8(option + ("\"" + names + "\""));
    return common::from_utf8(option + path_word(languages));
}

}  // namespace linetally
