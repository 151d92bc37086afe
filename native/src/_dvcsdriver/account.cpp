// The configured account, handed to one git run that may use it (Run::credentials).
//
// Three layers, each for what the one before leaves open:
// - URL rewrites (`url.<URL with the account>.insteadOf <URL>`) for the configured server, in a
//   configuration that lives in memory and is included through the run's own environment. git and
//   git-lfs then send the account from the first request on: curl reads ~/.netrc only for a URL
//   without a password, and git-lfs asks its netrc first for the same reason. The same file empties
//   the user's extra headers and cookie file for the server, which would otherwise speak for another
//   identity beside (curl lets a custom Authorization header win over the URL's account) or instead
//   of the account.
// - The user's credential helpers, emptied for the configured server, so that git neither asks them
//   nor tells them (git approves and rejects the URL's account with every helper that matches).
// - The driver's own helper for that server, reading the account from the child's environment: it
//   answers where a URL of the server escaped the rewrites (spelled otherwise) and the server asked.
//
// Why an in-memory file rather than GIT_CONFIG_KEY_n entries: git-lfs writes every GIT_* variable of
// its environment into a log file in the working copy (lfs/logs of the repository) when a download
// fails. The variable here names the file (/proc/<pid>/fd/<n>, which only this user can open); the
// account is in no variable git-lfs logs, on no disk and gone with the run.
//
// What git-lfs still writes there: a failure the server answered without a message of its own names
// the endpoint, which the rewrite gave the account. Every log of the working copy is written back
// without the account when a run that carried it ends, so it lies there no longer than that run, or,
// after a run that was killed, than the next one.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "../../common/call_directory.hpp"
#include "../../common/fd.hpp"
#include "../../common/fd_io.hpp"
#include "../../common/os_error.hpp"
#include "../../common/url_userinfo.hpp"
#include "driver.hpp"

namespace dvcs {
namespace {

// Environment variables through which one run hands the configured account to git's credential
// helper: the secret lives only in the child's environment, never on its command line.
constexpr const char* kUserVar = "DVCS_CREDENTIAL_USERNAME";
constexpr const char* kPasswordVar = "DVCS_CREDENTIAL_PASSWORD";
// git asks the helpers for a proxy's password too, with the proxy's scheme and host (its port not
// told apart from the default one), and only where the proxy's URL names a user. A request for the
// configured account names none: every URL of the server without user information, or with the
// configured user's name, is rewritten to carry the account, so git holds the password before it
// would ask. The helper answers only a request that names no user (a URL of the server spelled
// otherwise); one that names a user is a proxy's, or another user's URL, and never gets the account.
constexpr const char* kHelper =
    "!f() { test \"$1\" = get || return 0; "
    "while IFS= read -r l && test -n \"$l\"; do case $l in username=*) return 0;; esac; done; "
    "printf 'username=%s\\npassword=%s\\n' \"$DVCS_CREDENTIAL_USERNAME\" \"$DVCS_CREDENTIAL_PASSWORD\"; }; f";

// The configured http(s) URL in parts: "scheme://[userinfo@]authority[rest]".
struct ServerUrl {
    std::string scheme, userinfo, authority, rest;
    std::string scope() const { return scheme + "://" + authority; }
};

// The parts of an http(s) URL; false for any other URL, or a host git would not read as one.
bool split_server_url(const std::string& url, ServerUrl& out) {
    const auto sep = url.find("://");
    if (sep == std::string::npos) return false;
    out.scheme = url.substr(0, sep);
    if (out.scheme != "http" && out.scheme != "https") return false;
    const common::UrlUserinfo userinfo = common::split_userinfo(url);
    const size_t host = userinfo.present ? userinfo.end + 1 : sep + 3;
    const size_t host_end = std::min(url.find_first_of("/?#", host), url.size());
    out.userinfo = userinfo.present ? url.substr(userinfo.begin, userinfo.end - userinfo.begin) : std::string();
    out.authority = url.substr(host, host_end - host);
    out.rest = url.substr(host_end);
    if (out.authority.empty()) return false;
    for (unsigned char c : out.authority)
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']' || c == '_')) return false;
    return true;
}

// A value or subsection name as git's configuration parser reads it back: in double quotes, with
// backslash and double quote escaped and a line end written as git's "\n".
std::string config_quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// The configuration text: for the server as a whole, for each directory above the repository (so a
// repository beside it, e.g. a submodule at "../sub.git", is served by a longer match than a user's
// rewrite of the whole server), and for the repository itself, a rewrite of each spelling git may
// meet to the same place with the account; and at the same places, the user's extra headers and
// cookie file emptied. git takes the longest matching rewrite, the one defined first among equals,
// and the most specific http.<url> section; the user's own come first, so ours need the length.
std::string account_config(const ServerUrl& url, const std::string& auth_info, const std::string& quoted_user) {
    const std::string head = url.scheme + "://";
    std::vector<std::string> places{"/"};
    const std::string path = url.rest.substr(0, url.rest.find('?'));
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        places.push_back(path.substr(0, slash + 1));
    if (!url.rest.empty() && url.rest != places.back()) places.push_back(url.rest);

    std::string text;
    for (const std::string& place : places) {
        text += "[url " + config_quoted(head + auth_info + url.authority + place) + "]\n";
        text += "\tinsteadOf = " + config_quoted(head + url.authority + place) + "\n";
        if (!url.userinfo.empty())
            text += "\tinsteadOf = " + config_quoted(head + url.userinfo + "@" + url.authority + place) + "\n";
        if (place == "/" && url.userinfo != quoted_user)
            text += "\tinsteadOf = " + config_quoted(head + quoted_user + "@" + url.authority + place) + "\n";
    }
    for (const std::string& place : places) {
        text += "[http " + config_quoted(head + url.authority + place) + "]\n";
        text += "\textraHeader =\n\tcookieFile =\n";
    }
    return text;
}

// The text in a file that exists in memory only. Sealed, so nothing the child runs can change what
// the next one reads.
common::Fd memory_file(const std::string& text) {
    common::Fd fd(::memfd_create("dvcs-account", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd.ok()) common::raise_os_error(errno, py::none());
    if (const int err = common::write_all(fd.get(), text)) common::raise_os_error(err, py::none());
    ::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    return fd;
}

common::Fd open_directory(int at, const char* name) {
    return common::Fd(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Writes each regular file of a git-lfs log directory back without the account where it holds it.
void scrub_logs(int logs, const common::Scrub& scrub) {
    for (const std::string& name : common::entry_names(logs)) {
        common::Fd file(::openat(logs, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st;
        if (!file.ok() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        std::string text;
        if (common::read_all(file.get(), text) != 0) continue;  // a log that cannot be read stays as it is
        bool holds = false;
        for (const std::string& secret : scrub.secrets()) holds = holds || text.find(secret) != std::string::npos;
        if (!holds) continue;
        // Written over the old text, which is cut only afterwards: a full disk or a short write leaves
        // the log whole rather than empty (space beyond the old length is reserved first).
        const std::string clean = scrub(text);
        if (clean.size() > text.size() && ::posix_fallocate(file.get(), 0, static_cast<off_t>(clean.size())) != 0)
            continue;
        if (::pwrite(file.get(), clean.data(), clean.size(), 0) == static_cast<ssize_t>(clean.size()))
            (void)!::ftruncate(file.get(), static_cast<off_t>(clean.size()));
    }
}

// A repository directory (holding HEAD) with its git-lfs logs, and the submodules' below "modules",
// whose names may hold "/" (directories without HEAD on the way). Links are never followed.
void scrub_repository_logs(int dir, const common::Scrub& scrub, int depth) {
    if (depth > 32) return;
    if (::faccessat(dir, "HEAD", F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
        if (common::Fd lfs = open_directory(dir, "lfs"); lfs.ok())
            if (common::Fd logs = open_directory(lfs.get(), "logs"); logs.ok()) scrub_logs(logs.get(), scrub);
        if (common::Fd modules = open_directory(dir, "modules"); modules.ok())
            scrub_repository_logs(modules.get(), scrub, depth + 1);
        return;
    }
    for (const std::string& name : common::entry_names(dir))
        if (common::Fd sub = open_directory(dir, name.c_str()); sub.ok()) scrub_repository_logs(sub.get(), scrub, depth + 1);
}

// What one run with the account holds while it runs: the in-memory configuration it includes. When
// the run's options go (the run is over, however it ended), the working copy's git-lfs logs are
// written back without the account.
struct AccountRun {
    common::Fd config;
    std::string git_dir;  // the working copy's repository; empty without one
    common::Scrub scrub;
    AccountRun(common::Fd fd, std::string dir, common::Scrub s)
        : config(std::move(fd)), git_dir(std::move(dir)), scrub(std::move(s)) {}
    AccountRun(const AccountRun&) = delete;
    AccountRun& operator=(const AccountRun&) = delete;
    ~AccountRun() {
        if (git_dir.empty()) return;
        try {
            if (common::Fd top = common::Fd(::open(git_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); top.ok())
                scrub_repository_logs(top.get(), scrub, 0);
        } catch (...) {
            // Nothing may leave a destructor; a log that could not be read stays as git-lfs wrote it.
        }
    }
};

// Adds `include.path=<path>` after the configuration entries the child's environment already holds.
// A count git cannot read is left for git to refuse, as it refuses it for plain git.
void include_in_environment(py::dict env, const std::string& path) {
    std::size_t count = 0;
    if (env.contains("GIT_CONFIG_COUNT")) {
        py::object given = env["GIT_CONFIG_COUNT"];
        if (!PyUnicode_Check(given.ptr())) return;
        const std::string text = common::to_utf8(given);
        if (text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) return;
        count = text.empty() ? 0 : std::strtoul(text.c_str(), nullptr, 10);
    }
    const std::string n = std::to_string(count);
    env[py::str("GIT_CONFIG_KEY_" + n)] = "include.path";
    env[py::str("GIT_CONFIG_VALUE_" + n)] = path;
    env["GIT_CONFIG_COUNT"] = std::to_string(count + 1);
    // Settings of a git above the host rank above the count: the include goes after them too.
    if (env.contains("GIT_CONFIG_PARAMETERS")) {
        py::object parameters = env["GIT_CONFIG_PARAMETERS"];
        if (PyUnicode_Check(parameters.ptr()) && PyUnicode_GET_LENGTH(parameters.ptr()) > 0)
            env["GIT_CONFIG_PARAMETERS"] = common::to_utf8(parameters) + " 'include.path=" + path + "'";
    }
}

// The caller's stdout callback, handed each line without the account: git-lfs names its endpoint,
// which the rewrite gave the account, in some of its messages, and the merged runs pass them on.
py::object scrubbing(py::object callback, common::Scrub scrub) {
    return common::CCallback::line([callback, scrub](py::handle line) {
               if (!PyUnicode_Check(line.ptr())) {
                   callback(line);
                   return;
               }
               py::str clean = scrub(line);
               callback(clean.equal(line) ? py::reinterpret_borrow<py::object>(line) : py::object(clean));
           })
        .object();
}

}  // namespace

void add_account(py::handle self, const Run& run, common::RunOptions& o) {
    if (!run.credentials) return;
    py::object parmes = self.attr("parmes_dict");
    py::object user = parmes["username"], password = parmes["password"];
    py::object auth_info = self.attr("_auth_info");
    ServerUrl url;
    if (!common::is_set(user) || !common::is_set(password) || !common::is_set(auth_info) ||
        !split_server_url(common::to_utf8(parmes["url"]), url))
        return;
    const std::string auth = common::to_utf8(auth_info);
    const std::string quoted_user = auth.substr(0, auth.find(':'));
    py::object git_dir = self.attr("_git_dir");
    common::Scrub scrub = scrub_of(self);
    auto held = std::make_shared<AccountRun>(memory_file(account_config(url, auth, quoted_user)),
                                             common::is_set(git_dir) ? common::to_utf8(git_dir) : std::string(),
                                             scrub);
    const std::string path = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(held->config.get());
    const std::string scope = url.scope();
    // The hook holds the run's account for as long as the run's options live, that is for the run.
    o.credentials = [user, password, scope, path, held](std::vector<std::string>& tokens, py::dict env) {
        env[kUserVar] = user;
        env[kPasswordVar] = password;
        include_in_environment(env, path);
        // For one URL git asks every helper of every matching entry, in configuration order (the
        // command line's, which child gits inherit, last); an empty value drops those collected so
        // far. Emptied for the configured server alone, the list there holds the driver's helper
        // only: the user's own helpers (system, global, the repository's, with or without a URL)
        // neither answer for it nor are told the account. Any other server keeps them, as plain git
        // has them.
        const std::string key = "credential." + scope + ".helper=";
        tokens.insert(tokens.begin() + 1, {"-c", common::quote(key, common::Quoting::Frame), "-c",
                                           common::quote(key + kHelper, common::Quoting::Frame)});
    };
    if (o.stdout_callback && !o.stdout_callback.is_none()) o.stdout_callback = scrubbing(o.stdout_callback, std::move(scrub));
}

}  // namespace dvcs
