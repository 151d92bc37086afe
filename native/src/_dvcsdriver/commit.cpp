// The commit reader: _show_commit, and the many-commit read behind log().
#include "../../common/shell_quote.hpp"
#include "../../common/interval.hpp"
#include "commit_reader.hpp"

#include <unordered_map>

namespace dvcs {
namespace {

using common::from_utf8;
using common::starts_with;

PyObject* g_own_show_commit = nullptr;  // the function registered as _show_commit, for the identity test

// The header lines printed for every commit block; "-COMMIT:%H" in front tells the commits of a
// many-commit run apart.
constexpr const char* kFormat = "-AUTHOR:%cn%n-EMAIL:%ce%n-TIME:%ct%n-MESSAGE:%s-----------";
constexpr std::string_view kMarker = "-COMMIT:";

std::string format_token(bool marked) {
    return std::string("--format=\"") + (marked ? "-COMMIT:%H%n" : "") + kFormat + "\"";
}

// One commit's show command, from "git" to "--no-renames". The revisions that follow it end with "--":
// git would take a missing one that names a file for that file.
common::Command show_command(py::handle self, bool marked) {
    common::Command cmd = git_command(self);
    add_repository_options(self, cmd, working_dir(self));
    cmd.words({"show", "-m", format_token(marked), "--name-status", "--no-renames"});
    return cmd;
}

py::object show_commit(py::object self, py::object revision, py::object interval) {
    Run run(self);
    run.cmd = show_command(self, false);
    if (common::is_set(revision)) run.cmd.arg(Rev(revision)).word("--");
    run.cwd = self.attr("_working_path");
    run.interval = interval;
    run.universal_newlines_off = true;
    py::dict datadict;
    datadict["revision"] = revision;
    CommitParser parser(datadict, module().attr("DiffPath"));
    run_each(self, run, [&parser](py::handle line) { parser.feed(line); });
    return commit_record(datadict, run.cmd.tokens());
}

}  // namespace

py::object commit_record(py::dict datadict, const std::vector<std::string>& tokens) {
    try {
        py::object changed = datadict.attr("get")("changed_paths");
        return module().attr("LogInfo")(
            py::arg("author") = datadict.attr("get")("author"), py::arg("email") = datadict.attr("get")("email"),
            py::arg("timestamp") = datadict.attr("get")("timestamp"),
            py::arg("message") = datadict.attr("get")("message"),
            py::arg("revision") = datadict.attr("get")("revision"),
            py::arg("changed_paths") = changed.is_none() ? py::list() : changed);
    } catch (py::error_already_set&) {
        log(common::Level::Error, "get commit log cmd: " + common::join(tokens, " ") +
                                      ", output: " + common::to_utf8(py::str(datadict)));
        throw;
    }
}

bool show_commit_is_own(py::handle self) {
    py::object bound = self.attr("_show_commit");
    return PyMethod_Check(bound.ptr()) && PyMethod_GET_FUNCTION(bound.ptr()) == g_own_show_commit;
}

py::list read_history(py::handle self, const std::function<void(common::Command&)>& add_range, py::object interval,
                      bool path_limited) {
    // log lists rev-list's commits in its order and shows each as show does (--root: a root commit's
    // files). Without a path, -m shows a merge once per parent, as show -m does. With a path, -m would
    // keep merges that the listing's history simplification drops; there --full-diff shows every file
    // of a commit, and the merges, which then show no files, are read with show -m afterwards.
    Run run = working_copy_run(self, interval);
    run.cmd.words({"log", path_limited ? "--full-diff" : "-m", "--format=\"-COMMIT:%H %P%n" + std::string(kFormat) + "\"",
                   "--name-status", "--no-renames", "--root"});
    add_range(run.cmd);
    run.literal_paths = path_limited;
    const py::object diff_path = module().attr("DiffPath");
    std::vector<CommitParser> parsers;
    std::vector<size_t> merges;  // positions of the commits with more than one parent
    std::string current;  // id of the commit whose lines are arriving; -m repeats a merge's marker per parent
    run_each(self, run, [&](py::handle line) {
        std::string scratch;
        const std::string_view text = common::utf8_view(line, scratch);
        if (!starts_with(text, kMarker)) {
            if (!parsers.empty()) parsers.back().feed(line);
            return;
        }
        const std::string_view ids = text.substr(kMarker.size());
        const auto blank = ids.find(' ');
        const std::string_view id = ids.substr(0, blank);
        if (!parsers.empty() && id == current) return;
        current.assign(id);
        if (blank != std::string_view::npos && ids.find(' ', blank + 1) != std::string_view::npos)
            merges.push_back(parsers.size());
        py::dict datadict;
        datadict["revision"] = from_utf8(id);
        parsers.emplace_back(datadict, diff_path);
    });

    py::list records;
    const common::Command single = show_command(self, false);  // the command that reads one of them
    for (auto& parser : parsers) {
        py::dict datadict = parser.datadict();
        common::Command one = single;
        one.arg(Rev(datadict["revision"])).word("--");
        records.append(commit_record(datadict, one.tokens()));
    }
    if (path_limited && !merges.empty()) {
        py::list ids;
        for (size_t i : merges) ids.append(parsers[i].datadict()["revision"]);
        py::object read = read_commits(self, ids, interval);
        if (read.is_none()) throw std::logic_error("commit ids from git log are full ids");
        py::list merge_records(read);
        for (size_t k = 0; k < merges.size(); ++k) records[merges[k]] = merge_records[k];
    }
    return records;
}

py::object read_commits(py::handle self, py::list ids, py::handle interval) {
    // Keyed by the "-COMMIT:" marker, so every element must be a distinct full commit id.
    std::unordered_map<std::string, size_t> index;
    std::vector<std::string> texts;
    for (auto id : ids) {
        if (!PyUnicode_Check(id.ptr())) return py::none();
        std::string text = common::to_utf8(id);
        if ((text.size() != 40 && text.size() != 64) ||
            text.find_first_not_of("0123456789abcdef") != std::string::npos || !index.emplace(text, texts.size()).second)
            return py::none();
        texts.push_back(std::move(text));
    }
    const py::object diff_path = module().attr("DiffPath");
    std::vector<CommitParser> parsers;
    parsers.reserve(texts.size());
    for (auto id : ids) {
        py::dict datadict;
        datadict["revision"] = id;
        parsers.emplace_back(datadict, diff_path);
    }
    std::vector<bool> seen(texts.size(), false);

    // As many ids per run as one command line holds (the shell gets the whole line as one argument).
    const size_t budget = common::is_windows() ? 30000 : 100000;
    const common::Command base = show_command(self, true);
    size_t base_size = 3;  // the closing " --"
    for (const auto& t : base.tokens()) base_size += t.size() + 1;
    for (size_t next = 0; next < texts.size();) {
        Run run(self);
        run.cmd = base;
        size_t size = base_size;
        do {
            run.cmd.arg(Rev(texts[next]));
            size += run.cmd.tokens().back().size() + 1;
        } while (++next < texts.size() && size + texts[next].size() + 3 <= budget);
        run.cmd.word("--");
        run.cwd = self.attr("_working_path");
        if (common::is_tighter_interval(interval, 180)) run.interval = py::reinterpret_borrow<py::object>(interval);
        run.universal_newlines_off = true;
        CommitParser* current = nullptr;  // the commit whose lines are arriving
        run_each(self, run, [&](py::handle line) {
            std::string scratch;
            const std::string_view text = common::utf8_view(line, scratch);
            if (!starts_with(text, kMarker)) {
                if (current) current->feed(line);
                return;
            }
            const auto found = index.find(std::string(text.substr(kMarker.size())));
            current = found == index.end() ? nullptr : &parsers[found->second];
            if (current) seen[found->second] = true;
        });
    }

    py::list records;
    const common::Command single = show_command(self, false);  // the command that reads one of them
    for (size_t i = 0; i < texts.size(); ++i) {
        if (!seen[i]) {  // git showed nothing for it: read it on its own
            py::dict kw;
            records.append(self.attr("_show_commit")(ids[i], **common::bound_interval(kw, interval)));
            continue;
        }
        common::Command one = single;
        one.arg(Rev(texts[i])).word("--");
        records.append(commit_record(parsers[i].datadict(), one.tokens()));
    }
    return records;
}

void add_commit_methods(PyClassBuilder& cls) {
    cls.method("_show_commit", &show_commit, py::arg("revision"), py::arg("interval") = 180);
    g_own_show_commit = py::object(cls.cls().attr("_show_commit")).release().ptr();  // kept for the process's life
}

}  // namespace dvcs
