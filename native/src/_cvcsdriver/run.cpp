// The command frame: tokens of outside values, the credential tail and every svn run of the driver,
// over the shared command builder and runner.
#include <algorithm>
#include <map>

#include "../../common/command.hpp"
#include "../../common/pyre.hpp"
#include "../../common/run.hpp"
#include "../../common/scrub.hpp"
#include "../../common/url_userinfo.hpp"
#include "driver.hpp"
#include "error_table.hpp"
#include "svn_messages.hpp"

namespace cvcs {
namespace {

common::ModuleContext g_ctx;
std::map<std::string, common::HostError> g_kinds;  // resolved by the module body

// The password reaches svn only on its stdin, piped from this variable of the child's own
// environment: it stands in no command line, runner log or process listing. The shell's builtin printf
// feeds the pipe; the other side takes the variable out before it executes svn (or the launcher), so
// neither svn nor what it starts (ssh, a tunnel, a ProxyCommand) inherits it.
constexpr const char* kPasswordVar = "CVCS_SVN_PASSWORD";
constexpr const char* kPasswordFromStdin = "--password-from-stdin";
const char* const kFeedPassword[] = {"printf", "'%s'", "\"$CVCS_SVN_PASSWORD\"", "|",
                                     "{", "unset", "CVCS_SVN_PASSWORD;", "exec"};
const char* const kFeedPasswordEnd[] = {";", "}"};
constexpr const char* kMask = "******";

py::object unquote(const std::string& text) {
    return py::module_::import("urllib.parse").attr("unquote")(common::from_utf8(text));
}

// The account a run hands svn: the configured user name and password when both are set, else the
// ones written into the configured URL; None for each when there is neither.
std::pair<py::object, py::object> account_of(py::handle self) {
    py::object parmes = self.attr("parmes_dict");
    py::object user = parmes.attr("get")("username"), password = parmes.attr("get")("password");
    if (common::truthy(user) && common::truthy(password)) return {user, password};
    py::object url = parmes.attr("get")("url");
    if (PyUnicode_Check(url.ptr())) {
        const std::string text = common::to_utf8(url);
        const common::UrlUserinfo account = common::split_userinfo(text);
        if (account.has_password && !account.user.empty() && !account.password.empty())
            return {unquote(std::string(account.user)), unquote(std::string(account.password))};
    }
    return {py::none(), py::none()};
}

// The configured password, or None when it is not set.
py::object password_of(py::handle self) {
    if (self.is_none() || !py::hasattr(self, "parmes_dict")) return py::none();
    py::object password = self.attr("parmes_dict").attr("get")("password");
    return common::is_set(password) ? password : account_of(self).second;
}

}  // namespace

common::Scrub scrub_of(py::handle self) {
    if (self.is_none() || !py::hasattr(self, "parmes_dict")) return common::Scrub();
    py::object parmes = self.attr("parmes_dict");
    py::object password = password_of(self), url = parmes.attr("get")("url");
    common::Scrub s = common::Scrub::of_account(parmes.attr("get")("username"), password, {url});
    if (!password.is_none()) s.add_secret(q(password));
    return s;
}

namespace {

// What the runner masks in every line it shows or writes.
py::dict filter_keywords(const common::Scrub& s) {
    py::dict keywords = s.filter_keywords();
    for (const auto& secret : s.secrets()) keywords[common::from_utf8(common::re_escape(secret))] = kMask;
    return keywords;
}

common::CommandRules rules(py::handle self) {
    common::CommandRules r;
    r.value = common::Quoting::Frame;
    r.path = common::Quoting::Frame;
    r.dash_path = common::DashPath::DotSlash;  // svn takes no "--" before its operands
    r.context = &g_ctx;
    r.revision_error = kind("ScmRevisionNotFoundError");
    r.url_error = kind("ScmCommandError");
    r.scrub = scrub_of(self);
    return r;
}

common::Level level_of(const char* level) {
    const std::string_view l(level);
    if (l == "debug") return common::Level::Debug;
    if (l == "info") return common::Level::Info;
    if (l == "warning") return common::Level::Warning;
    return common::Level::Error;
}

}  // namespace

const common::ModuleContext& context() { return g_ctx; }

void bind_module(py::module_ m, std::initializer_list<const char*> kinds) {
    g_ctx.bind(m, "cvcsdriver");
    for (const char* name : kinds) g_kinds[name] = g_ctx.error_kind(name);
}

common::HostError kind(const char* name) {
    auto found = g_kinds.find(name);
    return found != g_kinds.end() ? found->second : g_ctx.error_kind(name);
}

py::module_ module() { return g_ctx.module(); }

py::object os_path() { return module().attr("os").attr("path"); }

std::string scrub(py::handle self, std::string text) { return scrub_of(self)(std::move(text)); }

void log(py::handle self, const char* level, std::string_view msg) { g_ctx.log(level_of(level), msg, scrub_of(self)); }

void raise(py::handle self, const char* kind_name, std::string_view msg) { g_ctx.raise(kind(kind_name), msg, scrub_of(self)); }

std::string q(std::string_view value) { return common::quote(value, common::Quoting::Frame); }
std::string q(py::handle value) { return q(common::to_utf8(value)); }

bool is_url(py::handle value) {
    if (!PyUnicode_Check(value.ptr())) return false;
    const std::string text = common::to_utf8(value);
    const auto sep = text.find("://");
    if (sep == std::string::npos || sep == 0) return false;
    for (size_t i = 0; i < sep; ++i) {
        const unsigned char c = text[i];
        const bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) return false;
    }
    return true;
}

std::string url_operand(py::handle self, py::handle url) {
    return common::Command(rules(self)).quoted(common::Url(url));
}

std::string path_operand(py::handle path) {
    common::CommandRules r;
    r.path = common::Quoting::Frame;
    r.dash_path = common::DashPath::DotSlash;
    return common::Command(r).quoted(common::Path(path));
}

std::string target_operand(py::handle self, py::handle target) {
    if (!is_url(target)) return path_operand(target);
    // The configured URL, with the password written into it, is a common target (a log of the
    // repository, a diff of a file in it): that password goes to svn on stdin, never as a token.
    const std::string text = common::to_utf8(target);
    const common::UrlUserinfo account = common::split_userinfo(text);
    if (account.has_password) {
        py::object password = account_of(self).second;
        if (!password.is_none() && unquote(std::string(account.password)).equal(password))
            return url_operand(self, common::from_utf8(common::without_password(text)));
    }
    return url_operand(self, target);
}

std::string revision_operand(py::handle self, py::handle revision) {
    return common::Command(rules(self)).quoted(common::Rev(revision));
}

std::string peg(std::string quoted_target, py::handle self, py::handle revision) {
    quoted_target += '@';
    if (!revision.is_none()) quoted_target += revision_operand(self, revision);
    return quoted_target;
}

std::vector<std::string> svn(const char* subcommand) { return {"svn", subcommand}; }

void add_non_interactive(py::handle self, std::vector<std::string>& tokens) {
    tokens.emplace_back("--non-interactive");
    if (common::truthy(self.attr("trust_server_cert"))) tokens.emplace_back("--trust-server-cert");
}

bool has_account(py::handle self) { return !account_of(self).first.is_none(); }

void add_account(py::handle self, std::vector<std::string>& tokens) {
    tokens.insert(tokens.end(), {"--username", q(account_of(self).first), kPasswordFromStdin});
}

void add_tunnel(py::handle self, std::vector<std::string>& tokens) {
    py::object tunnel = self.attr("_ssh_auth_cmd");
    if (common::truthy(tunnel)) tokens.push_back(common::to_utf8(tunnel));
}

void add_credentials(py::handle self, std::vector<std::string>& tokens) {
    if (has_account(self)) {
        add_account(self, tokens);
        tokens.emplace_back("--no-auth-cache");
    }
    add_tunnel(self, tokens);
}

std::string configured_url_operand(py::handle self) {
    py::object url = self.attr("parmes_dict").attr("get")("url");
    if (!PyUnicode_Check(url.ptr())) return url_operand(self, url);
    // A password written into the URL goes to svn the way the configured one does, never as a token.
    return url_operand(self, common::from_utf8(common::without_password(common::to_utf8(url))));
}

namespace {

common::RunOptions options(py::handle self, const Run& run, py::dict datadict, const common::Scrub& secrets) {
    common::RunOptions o = common::bridge_options(self, datadict, run.log_files, run.log_files);
    if (run.in_working_copy) o.cwd = self.attr("_working_path");
    if (run.locale_env) o.env = self.attr("_update_locale_env")();
    if (run.universal_newlines_off) o.universal_newlines = py::bool_(false);
    o.stdout_callback = run.stdout_callback;
    o.interval = run.interval;
    o.filter_keywords = filter_keywords(secrets);
    bool feeds_password = false;
    for (const auto& token : run.tokens) feeds_password = feeds_password || token == kPasswordFromStdin;
    if (feeds_password) {
        py::object password = account_of(self).second;
        o.credentials = [password](std::vector<std::string>& tokens, py::dict env) {
            env[kPasswordVar] = password.is_none() ? py::object(py::str("")) : password;
            tokens.insert(tokens.begin(), std::begin(kFeedPassword), std::end(kFeedPassword));
            tokens.insert(tokens.end(), std::begin(kFeedPasswordEnd), std::end(kFeedPasswordEnd));
        };
    }
    return o;
}

common::Command command_of(py::handle self, const Run& run) {
    common::Command cmd(rules(self));
    cmd.tokens() = run.tokens;
    return cmd;
}

// After a run that svn ended with status 0: the lines that are not svn's own (a tunnel's banner, ssh's
// notices) leave the error lines for the logs; what svn itself said stays to be judged.
void set_aside_foreign_lines(py::handle self, py::dict datadict) {
    py::object lines = datadict.attr("get")("errlines");
    if (!PyList_Check(lines.ptr()) || PyList_GET_SIZE(lines.ptr()) == 0) return;
    py::list own;
    std::string scratch;
    for (py::handle line : lines) {
        if (!PyUnicode_Check(line.ptr()) || is_svn_line(common::utf8_view(line, scratch))) own.append(line);
        else log(self, "info", "svn stderr (the run succeeded): " + common::to_utf8(line));
    }
    if (py::len(own) > 0) datadict["errlines"] = own;
    else if (PyDict_DelItemString(datadict.ptr(), "errlines") != 0) throw py::error_already_set();
}

bool only_target_missing(py::dict datadict) {
    py::object lines = datadict.attr("get")("errlines");
    if (!PyList_Check(lines.ptr())) return false;
    std::string text, scratch;
    for (py::handle line : lines) {
        if (!PyUnicode_Check(line.ptr())) return false;
        text.append(common::utf8_view(line, scratch)).push_back('\n');
    }
    return says_only_target_missing(text);
}

// After the run: its error lines first (they name the failure best), then its exit status. A run whose
// error lines decide nothing (check off) failed through them when it has any; only a silent failure is
// raised there.
void check(py::handle self, const Run& run, py::dict datadict, const common::ExitStatus& status) {
    common::rewrite_error_lines(datadict, run.error_line);
    if (status.known() && !status.failed()) set_aside_foreign_lines(self, datadict);
    if (run.missing_target_answers && !status.signalled() && only_target_missing(datadict)) return;
    if (run.check) self.attr("_cmd_error_check")(datadict);
    if (!status.failed()) return;
    if (!run.check && common::truthy(datadict.attr("get")("errlines"))) return;
    // A run through the launcher is named by its svn words.
    const auto svn_word = std::find(run.tokens.begin(), run.tokens.end(), "svn");
    const std::vector<std::string> named(svn_word == run.tokens.end() ? run.tokens.begin() : svn_word, run.tokens.end());
    raise(self, "ScmCommandError", common::failure_message(named, status));
}

}  // namespace

py::dict run_svn(py::handle self, const Run& run, py::dict datadict) {
    const common::Scrub secrets = scrub_of(self);
    const common::ExitStatus status = common::run(g_ctx, command_of(self, run), options(self, run, datadict, secrets));
    check(self, run, datadict, status);
    return datadict;
}

py::list run_lines(py::handle self, Run run, py::dict datadict) {
    py::list lines;
    run.stdout_callback = lines.attr("append");  // the cheapest callback a runner can call per line
    run_svn(self, run, std::move(datadict));
    return lines;
}

void run_each(py::handle self, Run run, const LineSink& sink, py::dict datadict) {
    const common::Scrub secrets = scrub_of(self);
    const common::ExitStatus status =
        common::run_each(g_ctx, command_of(self, run), options(self, run, datadict, secrets), sink);
    check(self, run, datadict, status);
}

Run caller_run(py::handle cmd, py::object interval) {
    Run run;
    for (auto token : cmd) run.tokens.push_back(common::to_utf8(token));
    run.locale_env = true;
    run.log_files = true;
    run.interval = std::move(interval);
    return run;
}

}  // namespace cvcs
