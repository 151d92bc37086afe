// Content read from the repository: a directory's entries, a file exported at a revision, a file's
// text at a revision.
#include "../../common/interval.hpp"
#include "../../common/line_sink.hpp"
#include "../../common/os_error.hpp"
#include "../../common/replacing_file.hpp"
#include "../../common/url_userinfo.hpp"
#include "auth_cache.hpp"
#include "list_line.hpp"
#include "query_support.hpp"
#include "reader_text.hpp"

namespace cvcs {
namespace {

bool text_starts_with(py::handle value, std::string_view prefix) {
    return PyUnicode_Check(value.ptr()) && text::starts_with(common::to_utf8(value), prefix);
}

// A repository URL of the driver's own without the password written into it: the frame hands that
// password to svn apart from the command line (and svn cannot open a URL that carries one).
py::object without_password(py::object url) {
    if (!PyUnicode_Check(url.ptr())) return url;
    return common::from_utf8(common::without_password(common::to_utf8(url)));
}

// The repository URL, "/" and a root-relative path, URL-quoted.
py::object repository_url_of(py::handle self, py::handle rel, py::handle interval) {
    py::object encoded = url_path(rel);  // before the info run
    return py::str(without_password(scm_url_within(self, interval))) + py::str("/") + py::str(encoded);
}

// The command as the log shows it: the password stands as "******" (it is fed to svn apart from the
// command line, so the command itself carries none).
std::string shown_command(py::handle self, const std::vector<std::string>& tokens) {
    std::string shown;
    for (const std::string& token : tokens) {
        if (!shown.empty()) shown += ' ';
        shown += token == "--password-from-stdin" ? "--password ******" : token;
    }
    return scrub(self, shown);
}

py::list ls_tree(py::object self, py::object path, py::object revision, py::object /*recursive*/,
                 py::object interval) {
    py::object url = without_password(self.attr("parmes_dict").attr("get")("url"));
    // A URL is taken as it stands; a repository path that merely begins with "http" ("httpd/") is not one.
    py::object target;
    if (path.is_none()) target = url;
    else if (is_url(path) ||
             (!self.attr("_working_path").is_none() && text_starts_with(path, working_path_text(self))))
        target = path;
    else target = py::str(url) + py::str("/") + py::str(path);

    Run run;
    run.tokens = svn("list");
    run.tokens.push_back(peg(target_operand(self, target), self, py::none()));
    if (!revision.is_none()) {
        run.tokens.emplace_back("-r");
        run.tokens.push_back(revision_operand(self, revision));
    }
    std::optional<AuthCache> account;  // where the target lies in an external's working copy
    add_query_credentials(self, run.tokens, target, account, interval);
    run.interval = interval;
    // The root logger itself: logging.info() would install a handler on it when it has none.
    py::module_::import("logging").attr("getLogger")().attr("info")(
        common::py_format("Cmd: %s", py::make_tuple(common::from_utf8(shown_command(self, run.tokens)))));

    py::list entries;
    std::string scratch;
    run_each(self, run, [&](py::handle line) {
        ListEntry e;
        if (!PyUnicode_Check(line.ptr()) || !read_list_entry(common::utf8_view(line, scratch), e)) return;
        py::dict entry;
        entry["name"] = line;
        entry["type"] = e.type;
        entries.append(entry);
    });
    return entries;
}

// The file svn export writes for `to_path`: where that names a directory (or a link to one), the file
// in it under the source URL's last name, decoded, as svn names it. Taken as the target from the start,
// so that every rule of a file target holds for it. Where no plain name can be found (the trunk as ".",
// "sub/..", an encoded slash) there is no file to take: refused as the shell refuses a directory, before
// svn could export a tree into the caller's.
py::object exported_file(py::object to_path, py::handle source_url) {
    if (!common::truthy(os_path().attr("isdir")(to_path))) return to_path;
    std::string url = common::to_utf8(source_url);
    while (!url.empty() && url.back() == '/') url.pop_back();
    const std::string name = text::url_last_name(url);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        common::raise_os_error(EISDIR, to_path);
    return os_path().attr("join")(to_path, common::from_utf8(name));
}

void get_file(py::object self, py::object path, py::object revision, py::object to_path,
              py::object /*include_externals*/, py::object interval) {
    // Anything but text (or a path object naming text) would be exported to its str(), "./None" or
    // "./5"; refused before anything runs (the repository URL may need a run of its own).
    to_path = common::text_path(context(), to_path, "to_path");
    check_revisions(self, {py::str(revision)});
    py::object target = path;
    if (!is_url(path) && !common::truthy(self.attr("_match_path_with_svn_prefix")(path)) &&
        !common::truthy(self.attr("_match_path_with_http_prefix")(path)))
        target = repository_url_of(self, self.attr("get_rel_path_with_src_root")(path), interval);
    // svn exports into a file of the call's own (beside the target where it can), which becomes the
    // target's content only once the run succeeded; its error lines name to_path, not that file. A
    // target that is a directory is refused: svn would write a tree into it.
    common::ReplacingFile out(exported_file(to_path, target), to_path, common::ReplacingFile::Directory::Refused);
    Run run;
    run.tokens = svn("export");
    run.tokens.push_back(peg(target_operand(self, target), self, py::str(revision)));
    run.tokens.push_back(at_safe(self, out.path()));
    run.tokens.emplace_back("--force");
    // A file has no externals; a directory (refused once exported) would have svn fetch its externals
    // from whatever servers they name, the account offered to each.
    run.tokens.emplace_back("--ignore-externals");
    add_non_interactive(self, run.tokens);
    add_credentials(self, run.tokens);
    run.interval = interval;
    run.error_line = [&out](py::handle line) { return out.naming_target(line); };
    out.run_tool([&] { run_svn(self, run); }, module().attr("ScmCommandError"));
    out.commit(common::wait_limit(interval), [&](const std::string& msg) { raise(self, "ScmCommandError", msg); });
}

py::object cat_file(py::object self, py::object path, py::object revision, py::object interval) {
    check_revisions(self, {py::str(revision)});
    py::object target = path;
    if (!is_url(path)) {
        py::object rel = path;
        py::object working = self.attr("_working_path");
        if (!working.is_none() && text_starts_with(path, working_path_text(self)))
            rel = os_path().attr("relpath")(path, working);
        rel = rel.attr("replace")(module().attr("os").attr("sep"), "/");
        target = repository_url_of(self, rel, interval);
    }
    Run run;
    run.tokens = svn("cat");
    run.tokens.push_back(peg(target_operand(self, target), self, py::str(revision)));
    add_non_interactive(self, run.tokens);
    add_credentials(self, run.tokens);
    run.interval = interval;
    common::JoinedLines content("\n");
    run.stdout_callback = content.callback();
    run_svn(self, run);
    return content.take_text();
}

}  // namespace

void add_repo_content_methods(PyClassBuilder& cls) {
    cls.method("ls_tree", &ls_tree, py::arg("path") = py::none(), py::arg("revision") = py::none(),
               py::arg("recursive") = false, py::arg("interval") = 180,
               "The entries of a repository directory: {\"name\", \"type\"} maps.")
        .method("get_file", &get_file, py::arg("path"), py::arg("revision"), py::arg("to_path"),
                py::arg("include_externals") = false, py::arg("interval") = 180,
                "Exports the file at the revision to to_path.\n"
                "\n"
                "interval also bounds the wait for a FIFO's reader (180 seconds where it is None); errors\n"
                "name to_path as given.")
        .method("cat_file", &cat_file, py::arg("path"), py::arg("revision"), py::arg("interval") = 180,
                "The file's text at the revision.");
}

}  // namespace cvcs
