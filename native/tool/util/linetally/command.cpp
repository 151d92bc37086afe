#include "command.hpp"

#include <string>

#include "../../../common/command.hpp"
#include "../../../common/text.hpp"

namespace linetally {
namespace {

using common::Path;
using common::Value;

// Paths become one shell word each; a plain path keeps its exact text. cloc takes no "--" before
// its operands, so with `dash_path` a tree beginning with "-" goes in as "./-..." (not an option).
common::Command cloc_command(common::DashPath dash_path = common::DashPath::Keep) {
    common::CommandRules rules;
    rules.value = common::Quoting::Posix;
    rules.path = common::Quoting::Posix;
    rules.dash_path = dash_path;
    common::Command cmd(rules);
    cmd.word("cloc");
    return cmd;
}

// cloc reads the switches of the user's options file (~/.config/cloc/options.txt) on every run unless
// --config names another; what it names need not be a regular file, and /dev/null is none, so cloc
// takes no switch but ours and nothing is made on disk. Every count goes through it.
constexpr const char* kNoUserOptions = "--config=/dev/null";

}  // namespace

// The report path follows "--out=", where it cannot pass for an option: quoted like a path, kept as it is.
py::list by_file_command(py::handle directory, py::handle report) {
    common::Command cmd = cloc_command(common::DashPath::DotSlash);
    cmd.arg(Path(directory)).words({"--by-file", "--skip-uniqueness", "--json", "--quiet", "--read-binary-files"});
    cmd.word(kNoUserOptions).arg("--out=", Value(report));
    return cmd.to_list();
}

py::list by_language_command(py::handle directory, py::handle report) {
    common::Command cmd = cloc_command(common::DashPath::DotSlash);
    cmd.arg(Path(directory)).words({"--skip-uniqueness", "--json", "--quiet", "--read-binary-files"});
    cmd.word(kNoUserOptions).arg("--out=", Value(report));
    return cmd.to_list();
}

// A tree written "./-..." would keep cloc from pairing the files of the two trees (it pairs by the
// spelling of their paths, and "./" spoils that), so a tree beginning with "-" goes behind "--",
// where cloc reads it as a tree and names its files as it names those of a plain tree.
py::list diff_command(py::handle current, py::handle last, py::handle report, const py::list& options) {
    auto dashed = [](py::handle tree) { return common::to_utf8(py::str(tree)).rfind('-', 0) == 0; };
    const bool behind = dashed(current) || dashed(last);
    common::Command cmd = cloc_command();
    cmd.word("--diff");
    if (!behind) cmd.arg(Path(current)).arg(Path(last));
    cmd.words({"--by-file", "--json", "--quiet", "--read-binary-files", "--skip-uniqueness"});
    cmd.word(kNoUserOptions).arg("--out=", Path(report));
    for (py::handle option : options) cmd.word(common::to_utf8(option));
    if (behind) cmd.word("--").arg(Path(current)).arg(Path(last));
    return cmd.to_list();
}

py::object key_root(py::handle directory) {
    py::object dir = py::reinterpret_borrow<py::object>(directory);
    if (!common::truthy(dir.attr("endswith")("/"))) return dir;
    return dir[py::slice(0, static_cast<Py_ssize_t>(py::len(dir)) - 1, 1)];
}

py::object count_key_root(py::handle directory) {
    py::object root = key_root(directory);
    if (!common::truthy(root.attr("startswith")("-"))) return root;
    return py::str("./") + root;
}

py::str lang_filter_token(const char* option, py::handle languages) {
    const std::string names = common::to_utf8(languages);
    common::Command cmd = cloc_command();
    // The double-quoted form cloc's callers know, while nothing inside needs escaping.
    if (names.find_first_of("\"$`\\") == std::string::npos) return common::from_utf8(option + ("\"" + names + "\""));
    return common::from_utf8(option + cmd.quoted(common::Value(names)));
}

}  // namespace linetally
