// Brings every submodule, at every depth, to the commit its containing repository records.
//
// Submodules fetch with the same per-run credential helper as the top repository (scoped to its
// scheme, host and port), so no URL with credentials is ever written into a configuration; a URL entry
// is rewritten only to the protocol form the driver's credentials need (https <-> git@), and always
// put back to its listed value afterwards.
#include "../../common/git_path.hpp"
#include "../../common/py_args.hpp"
#include "../../common/put_back.hpp"
#include "../../common/interval.hpp"
#include "driver.hpp"

namespace dvcs {
namespace {

// "git submodule <verb> [-- <path>] 2>&1" in `path`, with the driver's SSH variables and credentials.
void run_submodule_verb(py::handle self, const char* verb, py::object submodule, py::object path,
                        py::object interval) {
    Run run(self);
    run.cmd.words({"git", "submodule", verb});
    if (!submodule.is_none()) run.cmd.word("--").arg(Value(submodule));
    run.literal_paths = !submodule.is_none();  // that one submodule, whatever its path holds
    run.cmd.op(Shell::MergeStderr);
    run.cwd = path_or_working_path(self, path);
    run.env = self.attr("_update_env_with_git_ssh")(environment_copy());
    py::dict datadict;
    run.stdout_callback = line_split(self, datadict);
    run.interval = interval;
    run.remote = true;
    run.credentials = true;
    run_git(self, run, datadict);
}

void update_submodule(py::object self, py::object submodule, py::object path, py::object interval) {
    try {
        run_submodule_verb(self, "update", submodule, path, interval);
    } catch (py::error_already_set& e) {
        if (!e.matches(module().attr(kinds().not_found_or_no_perm.name()))) throw;
        context().raise_instead(
            kinds().not_found_or_no_perm,
            common::to_utf8(common::py_format("Submodule(%s) not found or no permission", py::make_tuple(submodule))),
            e, scrub_of(self));
    }
}

void sync_submodule(py::object self, py::object submodule, py::object path, py::object interval) {
    run_submodule_verb(self, "sync", submodule, path, interval);
}

// "git submodule init [-- <paths>] 2>&1" in `cwd`; its error lines decide nothing. Returns whether it
// left any.
bool run_init(py::handle self, py::object cwd, py::object interval, const std::vector<py::object>& paths = {}) {
    Run run(self);
    // The paths come from the repository: taken literally, never as pathspec magic.
    if (!paths.empty()) run.cmd.words({"git", "--literal-pathspecs", "submodule", "init", "--"});
    else run.cmd.words({"git", "submodule", "init"});
    for (const py::object& path : paths) run.cmd.arg(Value(path));
    run.cmd.op(Shell::MergeStderr);
    run.cwd = std::move(cwd);
    py::dict datadict;
    run.stdout_callback = line_split(self, datadict);
    run.interval = std::move(interval);
    // A failing init shows through the listing or the update that follows; only one that ends badly
    // without a word raises.
    run.check = false;
    run_git(self, run, datadict);
    return common::truthy(datadict.attr("get")("errlines"));
}

// The gitlinks of the index in `directory`, in index order, each once (an unmerged one is listed per
// stage); empty when the listing fails, as the init before it did.
std::vector<py::object> index_gitlinks(py::handle self, py::object directory, py::object interval) {
    Run run(self);
    run.cmd.words({"git", "ls-files", "--stage"});
    run.cwd = std::move(directory);
    run.interval = std::move(interval);
    run.check = false;
    std::vector<py::object> gitlinks;
    py::set seen;
    // "<mode> <id> <stage>\t<path>", the path C-quoted where git quotes it.
    run_each(self, run, [&](py::handle line) {
        const std::string text = common::to_utf8(line);
        const size_t tab = text.find('\t');
        if (!common::starts_with(text, "160000 ") || tab == std::string::npos) return;
        py::str path = common::from_utf8(common::git_unquote(std::string_view(text).substr(tab + 1)));
        if (seen.contains(path)) return;
        seen.add(path);
        gitlinks.push_back(std::move(path));
    });
    return gitlinks;
}

// git's init stops at the first gitlink that .gitmodules does not name (a nested repository added with
// plain `git add`), so no submodule after it in index order is registered, and none is fetched. After
// a failed init, the gitlinks that .gitmodules names are initialised by path; each stray one, which
// has no URL to fetch from, is named once.
void init_named_gitlinks(py::handle self, py::object directory, py::object interval) {
    std::vector<py::object> gitlinks = index_gitlinks(self, directory, interval);
    if (gitlinks.empty()) return;
    py::dict paths;
    try {
        paths = self.attr("_get_submodule_paths")(directory, py::arg("interval") = interval);
    } catch (py::error_already_set& e) {
        // A .gitmodules git cannot read: the listing that follows reports it.
        if (!e.matches(module().attr(kinds().command.name()))) throw;
        return;
    }
    py::set named;
    for (auto item : paths)
        if (common::is_set(item.second)) named.add(item.second);
    std::vector<py::object> init, stray;
    for (py::object& gitlink : gitlinks) (named.contains(gitlink) ? init : stray).push_back(gitlink);
    if (stray.empty()) return;  // the init failed for another reason, which a second run would repeat
    for (const py::object& gitlink : stray)
        log(common::Level::Warning,
            "gitlink without a .gitmodules entry, not fetched: " +
                common::to_utf8(self.attr("get_rel_path_with_src_root")(os_path().attr("join")(directory, gitlink))),
            self);
    if (!init.empty()) run_init(self, directory, interval, init);
}

void init_submodules(py::object self, py::object path, py::object interval) {
    path = path_or_working_path(self, path);
    if (run_init(self, path, interval)) init_named_gitlinks(self, path, interval);
}

void update_submodule_url(py::object self, py::object submodule, py::object submodule_url, py::object path,
                          py::object interval) {
    Run run(self);
    run.cmd.word("git").word("config").arg(Value("submodule." + common::to_utf8(submodule) + ".url")).arg(Url(submodule_url));
    run.cwd = path_or_working_path(self, path);
    run.interval = interval;
    run.log_stderr = true;
    run_git(self, run);
}

// One submodule of `containing` (its record from _get_submodules): its URL in the protocol form the
// driver's credentials need, its update, sync and subtree, then its listed URL back.
void enter_submodule(py::handle self, py::object record, py::object containing, py::object interval) {
    py::object name = record["name"], listed_url = record["url"];
    common::with_put_back(
        context(), scrub_of(self),
        [&] {
            py::object url = self.attr("_format_scm_url_type_with_auth_info")(listed_url);
            py::dict kw;
            if (!url.equal(listed_url))
                self.attr("_update_submodule_url")(name, url, containing, **common::bound_interval(kw, interval));
            log(common::Level::Debug, "enter into submodule: " + common::to_utf8(name), self);
            self.attr("_submodule_infos")[record["path_with_src_root"]] = record;
            self.attr("_update_one_submodule")(name, record["path"], py::arg("path") = containing,
                                               py::arg("interval") = interval);
        },
        [&] {
            py::dict kw;
            if (common::is_set(containing) && py::bool_(os_path().attr("exists")(containing)))
                self.attr("_update_submodule_url")(name, listed_url, containing,
                                                   **common::bound_interval(kw, interval));
        });
}

void update_submodules_in(py::handle self, py::object directory, py::object interval) {
    self.attr("_init_submodules")(directory, py::arg("interval") = interval);
    py::list records = self.attr("_get_submodules")(directory, py::arg("interval") = interval);
    for (py::handle record : records) enter_submodule(self, py::reinterpret_borrow<py::object>(record), directory, interval);
}

void update_submodules(py::object self, py::object path, py::object interval) {
    update_submodules_in(self, path_or_working_path(self, path), interval);
}

void update_one_submodule(py::object self, py::object submodule_name, py::object submodule_path, py::object path,
                          py::object interval) {
    path = path_or_working_path(self, path);
    if (submodule_path.is_none()) submodule_path = submodule_name;
    self.attr("_update_submodule")(submodule_path, path, interval);
    self.attr("_sync_submodule")(submodule_path, path, interval);
    update_submodules_in(self, os_path().attr("join")(path, submodule_path), interval);
}

}  // namespace

void add_submodule_update_methods(PyClassBuilder& cls) {
    cls.method("_update_submodules", &update_submodules, py::arg("path") = py::none(), py::arg("interval") = py::none())
        .method("_update_one_submodule", &update_one_submodule, py::arg("submodule_name"),
                py::arg("submodule_path") = py::none(), py::arg("path") = py::none(), py::arg("interval") = py::none())
        .method("_update_submodule", &update_submodule, py::arg("submodule"), py::arg("path") = py::none(),
                py::arg("interval") = 180)
        .method("_sync_submodule", &sync_submodule, py::arg("submodule"), py::arg("path") = py::none(),
                py::arg("interval") = 180)
        .method("_init_submodules", &init_submodules, py::arg("path") = py::none(), py::arg("interval") = 180)
        .method("_update_submodule_url", [](py::object self, py::args args, py::kwargs kwargs) {
            // Bound by hand: pybind11's arity error would print the URL, a password in it too.
            auto a = common::bind_arguments("DvcsDriver._update_submodule_url",
                                            {"submodule", "submodule_url", {"path", py::none()}, {"interval", py::int_(180)}},
                                            args, kwargs);
            update_submodule_url(self, a[0], a[1], a[2], a[3]);
        });
}

}  // namespace dvcs
