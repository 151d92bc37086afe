// diff_summarize: which files changed, from the XML of "svn diff --summarize --xml".
#include "auth_cache.hpp"
#include "query_support.hpp"
#include "reader_text.hpp"
#include "summary_xml.hpp"

namespace cvcs {
namespace {

[[noreturn]] void raise_parse_error(const SummaryError& error) {
    py::object exc = module().attr("ET").attr("ParseError")(common::from_utf8(error.message));
    exc.attr("code") = error.code;
    exc.attr("position") = py::make_tuple(error.line, error.column);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.ptr())), exc.ptr());
    throw py::error_already_set();
}

py::list diff_summarize(py::object self, py::object path, py::object start_revision, py::object end_revision,
                        py::object /*include_externals*/, py::object /*rename*/, py::object interval) {
    Run run;
    run.tokens = svn("diff");
    // svn reads a peg revision out of a name holding "@" wherever the diff reaches the repository (a
    // URL, or a working-copy path with a revision): an empty peg keeps the name whole. A working-copy
    // path against its base is taken as it stands, and there svn refuses a peg.
    py::object target = query_target(self, path);
    const bool peg_read = is_url(target) || !start_revision.is_none();
    run.tokens.push_back(peg_read ? at_safe(self, target) : target_operand(self, target));
    run.tokens.insert(run.tokens.end(), {"--summarize", "--xml"});
    add_non_interactive(self, run.tokens);
    if (!start_revision.is_none() && !end_revision.is_none()) {
        run.tokens.emplace_back("-r");
        run.tokens.push_back(revision_operand(self, start_revision) + ":" + revision_operand(self, end_revision));
    } else if (!start_revision.is_none()) {
        run.tokens.emplace_back("--revision");
        run.tokens.push_back(revision_operand(self, start_revision));
    }
    std::optional<AuthCache> account;  // where the target lies in an external's working copy
    add_query_credentials(self, run.tokens, target, account, interval);
    run.interval = interval;

    std::string xml, scratch;
    run_each(self, run, [&](py::handle line) {
        if (!PyUnicode_Check(line.ptr())) return;
        const std::string_view text = common::utf8_view(line, scratch);
        if (text.empty()) return;
        if (!xml.empty()) xml += '\n';
        xml.append(text);
    });

    std::vector<SummaryPath> entries;
    SummaryError error;
    if (!read_summary_xml(xml, entries, error)) raise_parse_error(error);
    const std::string working = working_path_text(self);
    py::list out;
    for (const SummaryPath& e : entries) {
        const std::string p = !working.empty() && text::starts_with(e.path, working) ? text::relpath(e.path, working)
                                                                                     : e.path;
        out.append(diff_path(common::from_utf8(p), e.state.c_str()));
    }
    return out;
}

}  // namespace

void add_diff_summary_methods(PyClassBuilder& cls) {
    cls.method("diff_summarize", &diff_summarize, py::arg("path") = py::none(), py::arg("start_revision") = py::none(),
               py::arg("end_revision") = py::none(), py::arg("include_externals") = false, py::arg("rename") = false,
               py::arg("interval") = 180, "DiffPath of every changed file (directories never).");
}

}  // namespace cvcs
