// Turning the error lines of one run into one typed exception.
#include "../../common/pyre.hpp"
#include "../../common/scrub.hpp"
#include "driver.hpp"

namespace dvcs {
namespace {

struct ErrorRow {
    std::string pattern;  // Python regular expression, matched at the start of the deciding line
    common::HostError kind;
};

// The configured internal Git host, or the empty text.
std::string internal_git_host() {
    py::object host = module().attr("INTERNAL_GIT_HOST");
    return common::is_set(host) ? common::to_utf8(host) : std::string();
}

// The classification table, in order; the first row that matches decides.
std::vector<ErrorRow> error_rows() {
    const Kinds& k = kinds();
    std::vector<ErrorRow> rows = {
        {R"(fatal: Authentication failed for '.*')", k.auth_failed},
        {R"(fatal: bad object (\w{40,}))", k.revision_not_found},
        {R"(fatal: reference is not a tree: (\w{40,}))", k.revision_not_found},
        {R"(fatal: remote error: Git repository not found)", k.not_found_or_no_perm},
        {R"(fatal: '.*?':repository not found:.*?)", k.not_found_or_no_perm},
        {R"(fatal: Load key \".*\": invalid format)", k.ssh_key_invalid},
    };
    if (const std::string host = internal_git_host(); !host.empty())
        rows.push_back({"fatal: could not read Username for 'http://" + common::re_escape(host) +
                            "': (?:No such device or address|terminal prompts disabled)",
                        k.auth_failed});
    // git 2.39 writes "path" in lower case; older clients "Path".
    rows.push_back({R"(fatal: [Pp]ath '(.*?)' does not exist in)", k.path_not_exist});
    rows.push_back({R"(fatal: [Pp]ath '(.*?)' exists on disk, but not in)", k.path_not_exist});
    rows.push_back({R"(fatal: pathspec '(.*?)' did not match any file(?:\(s\)|s) known to git.)",
                    k.branch_not_exist});
    rows.push_back({R"(fatal: remote error: Git:Server error, please contact administrator.)", k.network});
    return rows;
}

common::HostError matching_kind(const std::vector<ErrorRow>& rows, py::handle text) {
    for (const auto& row : rows)
        if (common::re_match(row.pattern, text)) return row.kind;
    return {};
}

py::object cmd_error_match(py::object /*self*/, py::object line) {
    const auto rows = error_rows();
    // The first error line decides. Servers put their own "remote: ..." lines before git's verdict, so
    // leading remote lines that match no row are passed over.
    const std::string text = common::to_utf8(line);
    size_t start = 0;
    while (common::starts_with(std::string_view(text).substr(start), "remote: ")) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos || matching_kind(rows, common::from_utf8(text.substr(start)))) break;
        start = end + 1;
    }
    const common::HostError kind = matching_kind(rows, common::from_utf8(text.substr(start)));
    return module().attr(kind ? kind.name() : kinds().command.name())(line);
}

void cmd_error_check(py::object self, py::object datadict) {
    py::object errlines = datadict.attr("get")("errlines");
    if (errlines.is_none() || !py::bool_(errlines)) return;
    py::object text = py::isinstance<py::list>(errlines) ? py::str("\n").attr("join")(errlines) : errlines;
    if (PyUnicode_Check(text.ptr())) {
        py::object auth_info = self.attr("_auth_info");
        std::string scrubbed = common::to_utf8(text);
        if (common::is_set(auth_info)) scrubbed = common::replace_all(scrubbed, common::to_utf8(auth_info), "");
        text = common::from_utf8(scrubbed);
        if (const std::string host = internal_git_host(); !host.empty()) {
            const std::string esc = common::re_escape(host);
            if (common::re_search(R"(http[s]?://\w+:.*?@)" + esc, text))
                text = common::re_sub(R"(://\w+:.*?@)" + esc, py::str("://" + host).attr("replace")("\\", "\\\\"), text);
        }
        text = scrub_of(self)(text);
    }
    context().raise_object(self.attr("_cmd_error_match")(text));
}

}  // namespace

void add_error_methods(PyClassBuilder& cls) {
    cls.method("_cmd_error_match", &cmd_error_match, py::arg("line"))
        .method("_cmd_error_check", &cmd_error_check, py::arg("datadict"));
}

}  // namespace dvcs
