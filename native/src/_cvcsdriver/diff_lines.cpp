// Line diffs of one file against the repository: the added and deleted line numbers, or the diff text
// without the file's property section.
#include "../../common/hunk_walker.hpp"
#include "../../common/int_list.hpp"
#include "../../common/line_sink.hpp"
#include "diff_text_filter.hpp"
#include "query_support.hpp"
#include "reader_text.hpp"

namespace cvcs {
namespace {

// A URL (any scheme) stays; a local path becomes the URL of the same file in the driver's repository.
py::object diff_target(py::handle self, py::handle path, py::handle interval) {
    if (is_url(path) || common::truthy(self.attr("_match_path_with_svn_prefix")(path)) ||
        common::truthy(self.attr("_match_path_with_http_prefix")(path)))
        return py::reinterpret_borrow<py::object>(path);
    py::object encoded = url_path(self.attr("get_rel_path_with_src_root")(path));  // before the info run
    return py::str(scm_url_within(self, interval)) + py::str("/") + py::str(encoded);
}

// svn's own unified diff with its default options, whatever the user's configuration names (an
// external diff-cmd, diff-extensions such as -w or -p, binary files shown as text): the readers below
// read that format, and the answer is the one an empty home gives.
const char* const kOwnDiff[] = {"--internal-diff", "-x", "-u",
                                "--config-option=config:miscellany:diff-ignore-content-type=no"};

// The base name svn prints in "Property changes on:", which is the decoded one.
std::string printed_name(py::handle target) { return text::url_last_name(common::to_utf8(target)); }

Run diff_run(py::handle self, py::handle target, py::handle start, py::handle end, py::object interval) {
    Run run;
    run.tokens = svn("diff");
    add_non_interactive(self, run.tokens);
    run.tokens.insert(run.tokens.end(), std::begin(kOwnDiff), std::end(kOwnDiff));
    const std::string word = target_operand(self, target);
    if (!start.is_none() && !end.is_none()) {
        run.tokens.push_back("--old=" + peg(word, self, start));
        run.tokens.push_back("--new=" + peg(word, self, end));
    } else {
        // An empty peg keeps a name holding "@" whole and means what no peg means.
        const std::string bare = needs_empty_peg(target) ? word + "@" : word;
        if (!end.is_none()) run.tokens.insert(run.tokens.end(), {"-c", revision_operand(self, end), bare});
        else run.tokens.insert(run.tokens.end(), {"-r", "HEAD", bare});
    }
    add_credentials(self, run.tokens);
    run.interval = std::move(interval);
    run.universal_newlines_off = true;
    return run;
}

py::object diff_lines(py::object self, py::object path, py::object start_revision, py::object end_revision,
                      py::object interval) {
    check_revisions(self, {start_revision, end_revision});
    py::object target = diff_target(self, path, interval);
    Run run = diff_run(self, target, start_revision, end_revision, interval);
    // A target that exists at neither revision is two empty lists (or the numbers of whatever was
    // printed); every other failure raises as diff raises it, its error lines read in English as diff's.
    run.missing_target_answers = true;
    run.locale_env = true;
    // svn's rules: a side whose count is used up ends the hunk; the property section counts nothing; a
    // CR ends a line (a runner that cuts lines at line feeds alone hands several over as one).
    common::HunkRules rules;
    rules.per_side_counts = true;
    rules.cr_ends_line = true;
    rules.property_name = printed_name(target);
    common::HunkWalker walker(std::move(rules));
    std::string scratch;
    run_each(self, run, [&](py::handle line) {
        if (PyUnicode_Check(line.ptr())) walker.feed(common::utf8_view(line, scratch));
    });
    return module().attr("DiffInfo")(py::arg("add") = common::int_list(walker.added()),
                                     py::arg("delete") = common::int_list(walker.deleted()));
}

py::object diff(py::object self, py::object path, py::object start_revision, py::object end_revision,
                py::object /*include_externals*/, py::object interval) {
    check_revisions(self, {start_revision, end_revision});
    py::object target = diff_target(self, path, interval);
    Run run = diff_run(self, target, start_revision, end_revision, interval);
    run.locale_env = true;
    DiffTextFilter filter(printed_name(target));
    std::vector<std::string> kept;
    std::string scratch;
    run_each(self, run, [&](py::handle line) {
        if (!PyUnicode_Check(line.ptr())) return;
        const std::string_view text = common::utf8_view(line, scratch);
        if (filter.keep(text)) kept.emplace_back(text);
    });
    return common::from_utf8(common::join(kept, "\n"));
}

}  // namespace

void add_diff_lines_methods(PyClassBuilder& cls) {
    cls.method("diff_lines", &diff_lines, py::arg("path"), py::arg("start_revision") = py::none(),
               py::arg("end_revision") = py::none(), py::arg("interval") = 180,
               "DiffInfo: line numbers the change added (new file) and deleted (old file); a line ends\n"
               "where svn ends it, at CR, LF or CRLF. A target that exists at neither revision gives two\n"
               "empty lists; every other failure (a revision the repository does not have, a URL that holds\n"
               "no repository, a redirect, BASE or PREV on a URL, an account refused, no connection)\n"
               "raises as diff does. svn's own diff is read, whatever the user's diff-cmd says.")
        .method("diff", &diff, py::arg("path"), py::arg("start_revision") = py::none(),
                py::arg("end_revision") = py::none(), py::arg("include_externals") = false,
                py::arg("interval") = 180,
                "The unified diff text of one file, without its property section: svn's own diff with its\n"
                "default options, whatever the user's diff-cmd and diff-extensions say.");
}

}  // namespace cvcs
