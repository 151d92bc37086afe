// log: "svn log -v" of the working copy, a path in it or a repository URL, read into LogInfo records
// with the changed paths below the driver's own branch; the revision range, the first revision.
#include "../../common/no_nul.hpp"
#include "auth_cache.hpp"
#include "log_reader.hpp"
#include "query_support.hpp"

namespace cvcs {
namespace {

// Interned texts used for every entry, alive for the life of the process.
struct Names {
    PyObject* add = common::interned("add");
    PyObject* del = common::interned("del");
    PyObject* mod = common::interned("mod");
    py::tuple kwnames = py::make_tuple(py::handle(common::interned("author")), py::handle(common::interned("email")),
                                       py::handle(common::interned("timestamp")), py::handle(common::interned("message")),
                                       py::handle(common::interned("revision")),
                                       py::handle(common::interned("changed_paths")));
    PyObject* state(const char* s) const { return s[0] == 'a' ? add : s[0] == 'd' ? del : mod; }
};
const Names& names() {
    static const Names* n = new Names();
    return *n;
}

bool greater_than_zero(py::handle value) {
    const int r = PyObject_RichCompareBool(value.ptr(), py::int_(0).ptr(), Py_GT);
    if (r < 0) throw py::error_already_set();
    return r == 1;
}

py::list log_entries(py::object self, py::object path, py::object start_revision, py::object end_revision, py::object limit,
             py::object interval) {
    check_revisions(self, {start_revision, end_revision});
    common::refuse_nul(path);  // the info run comes first
    // The branch of the driver's own repository: the configured URL's for a URL, else the working copy's.
    // Every scheme counts as a URL here (file:// and svn:// too), so a log of the configured URL needs
    // no working copy whatever its scheme.
    const bool remote = common::truthy(self.attr("_match_path_with_http_prefix")(path)) ||
                        common::truthy(self.attr("_match_path_with_svn_prefix")(path)) || is_url(path);
    py::dict info_kw;
    if (remote) info_kw["remote"] = py::bool_(true);
    py::object info = self.attr("info")(**common::bound_interval(info_kw, interval));
    // svn info prints the branch percent-encoded, svn log its changed paths decoded.
    const std::string branch = text::url_unquote(common::to_utf8(info.attr("branch").attr("strip")("^")));

    py::object target = query_target(self, path);
    Run run;
    run.tokens = svn("log");
    run.tokens.emplace_back("-v");
    add_non_interactive(self, run.tokens);
    if (!start_revision.is_none() && !end_revision.is_none()) {
        run.tokens.emplace_back("-r");
        run.tokens.push_back(revision_operand(self, start_revision) + ":" + revision_operand(self, end_revision));
    }
    run.tokens.push_back(peg(target_operand(self, target), self, py::none()));
    if (greater_than_zero(limit)) {
        run.tokens.emplace_back("--limit");
        run.tokens.push_back(q(py::str(limit)));
    }
    std::optional<AuthCache> account;  // where the target lies in an external's working copy
    add_query_credentials(self, run.tokens, target, account, interval);
    run.locale_env = true;
    run.interval = interval;

    LogReader reader(branch);
    std::string scratch;
    run_each(self, run, [&](py::handle line) {
        if (PyUnicode_Check(line.ptr())) reader.feed(common::utf8_view(line, scratch));
    });

    // LogInfo(author=..., email=None, timestamp=..., message=..., revision=..., changed_paths=[...]) and
    // DiffPath(path, state), called without building argument maps: ten thousand entries are common.
    static const Names& k = names();
    py::object convert = self.attr("__convert_base_type__");
    py::object record = module().attr("LogInfo");
    py::object diff_path_type = module().attr("DiffPath");
    LocalTimes times(self);
    std::vector<LogEntry>& entries = reader.entries();
    py::list logs(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const LogEntry& e = entries[i];
        py::list paths(e.changed_paths.size());
        for (size_t j = 0; j < e.changed_paths.size(); ++j) {
            const LogPath& p = e.changed_paths[j];
            py::object path = common::from_utf8(p.path);
            PyObject* args[3] = {nullptr, path.ptr(), k.state(p.state)};
            PyObject* dp = PyObject_Vectorcall(diff_path_type.ptr(), args + 1, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
            if (!dp) throw py::error_already_set();
            PyList_SET_ITEM(paths.ptr(), static_cast<Py_ssize_t>(j), dp);
        }
        py::object author = common::from_utf8(e.author), message = common::from_utf8(e.message);
        py::object timestamp = times.seconds(e.datetime), revision = convert(common::from_utf8(e.revision));
        PyObject* args[7] = {nullptr, author.ptr(), Py_None, timestamp.ptr(), message.ptr(), revision.ptr(), paths.ptr()};
        PyObject* info = PyObject_Vectorcall(record.ptr(), args + 1, 0 | PY_VECTORCALL_ARGUMENTS_OFFSET, k.kwnames.ptr());
        if (!info) throw py::error_already_set();
        PyList_SET_ITEM(logs.ptr(), static_cast<Py_ssize_t>(i), info);
    }
    return logs;
}

py::list revision_range(py::object self, py::object path, py::object start_revision, py::object end_revision,
                        py::object limit, py::object interval) {
    if (path.is_none()) path = self.attr("parmes_dict")["url"];
    py::list revisions;
    for (py::handle entry : self.attr("log")(path, py::arg("start_revision") = start_revision,
                                             py::arg("end_revision") = end_revision, py::arg("limit") = limit,
                                             py::arg("interval") = interval))
        revisions.append(entry.attr("revision"));
    return revisions;
}

py::object first_revision(py::object self, py::object interval) {
    py::list logs = self.attr("log")(py::arg("path") = self.attr("parmes_dict")["url"], py::arg("start_revision") = 1,
                                     py::arg("end_revision") = "HEAD", py::arg("limit") = 1,
                                     py::arg("interval") = interval);
    if (logs.empty()) return py::none();
    return py::str(logs[0].attr("revision"));
}

py::object start_revision(py::object self) { return self.attr("_first_revision")(); }

}  // namespace

void add_log_methods(PyClassBuilder& cls) {
    remember_own_date_parser(cls);
    cls.method("log", &log_entries, py::arg("path") = py::none(), py::arg("start_revision") = py::none(),
               py::arg("end_revision") = py::none(), py::arg("limit") = 0, py::arg("interval") = 180,
               "LogInfo records of the working copy, a path in it or a URL, newest first unless a range says otherwise.")
        .method("revision_range", &revision_range, py::arg("path") = py::none(),
                py::arg("start_revision") = py::none(), py::arg("end_revision") = py::none(), py::arg("limit") = 0,
                py::arg("interval") = 180, "The revisions of log(); without a path, of the configured URL.")
        .method("_first_revision", &first_revision, py::arg("interval") = 180,
                "The oldest revision of the configured URL as text, or None.")
        .property("start_revision", &start_revision, "The oldest revision of the configured URL, as text.");
}

}  // namespace cvcs
