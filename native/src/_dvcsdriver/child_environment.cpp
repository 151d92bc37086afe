// What every git run of the driver finds in its own environment, whatever the user's configuration and
// the host's environment say: git's default output forms, the settings the driver's own steps assume,
// git's English messages, no trace output, a caller's paths taken as names and, where a key is
// configured, the driver's ssh command run as OpenSSH. The driver reads git's output and messages; a
// user's settings for their own terminal or their own workflow must not change what it reads or does.
#include <cstdlib>

#include "../../common/shell_quote.hpp"
#include "driver.hpp"

namespace dvcs {
namespace {

// Output settings set to git's own defaults. They reach git through GIT_CONFIG_COUNT/KEY/VALUE, which
// rank above every configuration file, so the user's credentials, proxies, filters and the rest still
// apply. "never" for colour: git's "auto" would hold too, as no run's output is a terminal.
constexpr const char* kOutputDefaults[][2] = {
    {"color.ui", "never"},
    {"color.diff", "never"},
    {"color.branch", "never"},
    {"color.status", "never"},
    {"color.remote", "never"},
    {"color.advice", "never"},
    {"column.ui", "never"},
    {"column.branch", "never"},
    {"core.quotePath", "true"},
    {"core.abbrev", "auto"},
    {"diff.noprefix", "false"},
    {"diff.mnemonicPrefix", "false"},
    {"diff.srcPrefix", "a/"},
    {"diff.dstPrefix", "b/"},
    {"diff.relative", "false"},
    {"diff.renames", "true"},
    {"diff.algorithm", "default"},
    {"diff.indentHeuristic", "true"},
    {"diff.context", "3"},
    {"diff.interHunkContext", "0"},
    {"diff.suppressBlankEmpty", "false"},
    {"diff.submodule", "short"},
    {"status.branch", "false"},
    {"status.renames", "true"},
    {"log.showSignature", "false"},
    {"log.follow", "false"},
    {"i18n.logOutputEncoding", "UTF-8"},
    {"blame.showEmail", "false"},
    {"blame.coloring", "none"},
    {"blame.blankBoundary", "false"},
    {"blame.markUnblamableLines", "false"},
    {"blame.markIgnoredLines", "false"},
};

// Settings the driver's own steps assume. The pull's "-v" must reach no submodule update (the driver
// brings the submodules itself, after the pull), the clone's remote is "origin" (every later step reads
// and writes that remote), and a branch only the remote has is checked out as git guesses it. Settings
// that change what a pull does to the user's history on purpose (pull.rebase, merge.ff) stay the user's.
constexpr const char* kStepSettings[][2] = {
    {"submodule.recurse", "false"},
    {"clone.defaultRemoteName", "origin"},
    {"checkout.guess", "true"},
};

// Neutral values where a user's setting would change an answer: blame reads authors as the commits hold
// them, as the log does (a repository's own .mailmap stays git's business), and a diff or status shows
// every gitlink change (a submodule's own "ignore" in .gitmodules stays the repository's).
constexpr const char* kNeutralSettings[][2] = {
    {"mailmap.file", ""},
    {"mailmap.blob", ""},
    {"diff.ignoreSubmodules", "none"},
};

// Every pinned setting, in the order git reads them.
template <typename Fn>
void for_each_pinned(Fn&& fn) {
    for (const auto& setting : kOutputDefaults) fn(setting[0], setting[1]);
    for (const auto& setting : kStepSettings) fn(setting[0], setting[1]);
    for (const auto& setting : kNeutralSettings) fn(setting[0], setting[1]);
}

// git and git-lfs write their traces to standard error, where the driver reads every line as an error,
// or into files of the host's choice, and some of them carry the account (GIT_TRACE_CURL with
// GIT_TRACE_REDACT=0). Every GIT_TRACE* name the host has goes, and these debug switches with them. The
// trace2 targets a user's configuration may name (trace2.normalTarget and its kin) are read from their
// variables first, so those are set to "0" instead.
constexpr const char* kTracePrefix = "GIT_TRACE";
constexpr const char* kDebugVariables[] = {"GIT_CURL_VERBOSE", "GIT_TRANSFER_TRACE"};
constexpr const char* kTrace2Targets[] = {"GIT_TRACE2", "GIT_TRACE2_PERF", "GIT_TRACE2_EVENT"};

// The host's global pathspec switches: a glob or case-blind reading of a caller's path would name other
// files, and git refuses any of them beside the literal one.
constexpr const char* kPathspecVariables[] = {"GIT_GLOB_PATHSPECS", "GIT_NOGLOB_PATHSPECS", "GIT_ICASE_PATHSPECS"};

// Environment variables that change git's output form with no configuration entry above them: the
// context length of every built-in diff, and the word of a git above the host that its output goes to
// a pager, which turns the plumbing's colour on (it reads no colour setting).
constexpr const char* kOutputVariables[] = {"GIT_DIFF_OPTS", "GIT_PAGER_IN_USE"};

// Every locale category but the messages, which LC_ALL fixes when it is set.
constexpr const char* kOtherCategories[] = {"LC_CTYPE",   "LC_NUMERIC", "LC_TIME",      "LC_COLLATE",
                                            "LC_MONETARY", "LC_PAPER",  "LC_NAME",      "LC_ADDRESS",
                                            "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"};

std::string entry_text(py::handle value) {
    return PyUnicode_Check(value.ptr()) ? common::to_utf8(value) : std::string();
}

// A locale whose messages are git's English: the portable one, or an English one (the frame's own
// en_US.UTF-8 among them).
bool english_locale(const std::string& name) {
    return name == "C" || name == "POSIX" || common::starts_with(name, "C.") || name == "en" ||
           common::starts_with(name, "en_") || common::starts_with(name, "en.") || common::starts_with(name, "en@");
}

// The output defaults after the entries the environment already holds (git reads them in order; the
// host's own stay and rank below ours). A count git cannot read is left for git to refuse, as it
// refuses it for plain git.
void add_output_defaults(py::handle env, common::RunOptions& o) {
    for (const char* name : kOutputVariables) o.env_drop.emplace_back(name);
    std::size_t count = 0;
    py::object given = env.attr("get")("GIT_CONFIG_COUNT");
    if (!given.is_none()) {
        const std::string text = entry_text(given);
        if (!PyUnicode_Check(given.ptr()) || text.find_first_not_of("0123456789") != std::string::npos ||
            text.size() > 9)
            return;
        count = text.empty() ? 0 : std::strtoul(text.c_str(), nullptr, 10);
    }
    for_each_pinned([&](const char* key, const char* value) {
        const std::string n = std::to_string(count++);
        o.env_add[py::str("GIT_CONFIG_KEY_" + n)] = key;
        o.env_add[py::str("GIT_CONFIG_VALUE_" + n)] = value;
    });
    o.env_add["GIT_CONFIG_COUNT"] = std::to_string(count);
    // Settings of a git above the host ("git -c ..." that started it) rank above the count: ours go
    // after theirs there too.
    const std::string parameters = entry_text(env.attr("get")("GIT_CONFIG_PARAMETERS"));
    if (!parameters.empty()) {
        std::string text = parameters;
        for_each_pinned([&](const char* key, const char* value) { text += std::string(" '") + key + "=" + value + "'"; });
        o.env_add["GIT_CONFIG_PARAMETERS"] = text;
    }
}

// git's English messages, the only ones the error table reads. LANGUAGE outranks every locale setting
// but "C" for gettext, so it goes. An English LC_ALL (the frame's own en_US.UTF-8) stays; otherwise
// only the messages turn to "C", which every system has (no locale warning), and every other category
// keeps what the host gave it.
void add_english_messages(py::handle env, common::RunOptions& o) {
    o.env_drop.emplace_back("LANGUAGE");
    py::object given = env.attr("get")("LC_ALL");
    const std::string all = entry_text(given);
    if (!all.empty() && english_locale(all)) return;
    if (!all.empty()) {
        for (const char* category : kOtherCategories) o.env_add[category] = given;
        o.env_drop.emplace_back("LC_ALL");
    }
    o.env_add["LC_MESSAGES"] = "C";
}

bool is_trace2_target(const std::string& name) {
    for (const char* target : kTrace2Targets)
        if (name == target) return true;
    return false;
}

// No trace or debug output of git or git-lfs, to standard error or anywhere else.
void add_no_trace(py::handle env, common::RunOptions& o) {
    for (py::handle name : env) {
        if (!PyUnicode_Check(name.ptr())) continue;
        const std::string text = common::to_utf8(name);
        // The runner drops after it adds: the targets set below are no drops.
        if (common::starts_with(text, kTracePrefix) && !is_trace2_target(text)) o.env_drop.push_back(text);
    }
    for (const char* name : kDebugVariables) o.env_drop.emplace_back(name);
    for (const char* name : kTrace2Targets) o.env_add[name] = "0";
}

// A path is that one path: the host's switches go from every run, and a run that names a path (a
// caller's, or a submodule's from the listing) reads every pathspec literally (git's own setting, which
// its child gits inherit).
void add_literal_paths(const Run& run, common::RunOptions& o) {
    for (const char* name : kPathspecVariables) o.env_drop.emplace_back(name);
    if (run.literal_paths) o.env_add["GIT_LITERAL_PATHSPECS"] = "1";
}

// Where the driver's key is in use, its wrapper must be the ssh git runs: git (and git-lfs) rank
// GIT_SSH_COMMAND and core.sshCommand above GIT_SSH, and GIT_SSH_COMMAND above core.sshCommand. The
// wrapper runs OpenSSH, so git speaks to it as to OpenSSH whatever a user's ssh.variant or an inherited
// GIT_SSH_VARIANT says (the variable ranks above the setting).
void add_driver_ssh(py::handle self, common::RunOptions& o) {
    py::dict entries = ssh_environment(self);
    if (entries.empty()) return;
    for (auto item : entries) o.env_add[item.first] = item.second;
    o.env_add["GIT_SSH_VARIANT"] = "ssh";
}

}  // namespace

py::dict ssh_environment(py::handle self) {
    py::dict entries;
    py::object var = self.attr("_git_ssh_var");
    if (!common::truthy(var)) return entries;
    entries.attr("update")(var);  // a copy: the driver's own map stays as the constructor made it
    if (entries.contains("GIT_SSH") && !entries.contains("GIT_SSH_COMMAND"))
        entries["GIT_SSH_COMMAND"] = common::from_utf8(common::quote_shlex(common::to_utf8(entries["GIT_SSH"])));
    return entries;
}

void add_child_environment(py::handle self, const Run& run, common::RunOptions& o) {
    py::object env = run.env ? run.env : module().attr("os").attr("environ");
    add_output_defaults(env, o);
    add_english_messages(env, o);
    add_no_trace(env, o);
    add_literal_paths(run, o);
    if (run.remote) add_driver_ssh(self, o);
}

}  // namespace dvcs
