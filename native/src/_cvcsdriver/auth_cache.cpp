// A configuration directory of the call's own that keeps the account for the configured server.
#include "auth_cache.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "../../common/call_directory_sweep.hpp"
#include "../../common/fd.hpp"
#include "../../common/fd_io.hpp"
#include "../../common/interval.hpp"
#include "../../common/os_error.hpp"
#include "../../common/others_may_change.hpp"
#include "../../common/text.hpp"
#include "query_support.hpp"
#include "servers_filter.hpp"
#include "svn_settings.hpp"
#include "svn_messages.hpp"
#include "url_server.hpp"
#include "working_copy_path.hpp"

namespace cvcs {
namespace {

// What of the user's own configuration directory the call's one carries besides the settings (`servers`
// and `config`, merged with the machine's: proxies, certificate authorities, client certificates,
// tunnels, password stores): the server certificates and client-certificate passphrases the user
// accepted or saved before. Not the user's saved accounts: with an account configured svn never took
// those (the account on its command line came first).
const char* const kAuthDirs[] = {"svn.ssl.server", "svn.ssl.client-passphrase"};

// The fill run may store the password in the clear: in this directory alone, which is private to the
// call (0700) and removed with it. No keyring or agent is asked. The user's storage settings govern
// the user's own cache, which this is not: `config`'s old [auth] form is overruled here (svn takes the
// command line over the file), `servers`' groups lose theirs in the copy (without_storage_settings),
// since a group's setting would win over the [global] one named here.
const char* const kStoreOptions[] = {
    "--config-option=config:auth:password-stores=",
    "--config-option=config:auth:store-auth-creds=yes",
    "--config-option=config:auth:store-passwords=yes",
    "--config-option=servers:global:store-auth-creds=yes",
    "--config-option=servers:global:store-passwords=yes",
    "--config-option=servers:global:store-plaintext-passwords=yes",
};

// The kind of every call's directory (its name: this and 16 hexadecimal digits): what a later call
// recognises as a leftover of one killed while it ran (which alone could not remove its own).
constexpr const char* kKind = ".cvcs-account-";

// Writes `text` to a new file `name` in `dir`, mode 0600; an OSError names `where`.
void write_private_file(int dir, const char* name, py::handle where, std::string_view text) {
    const common::Fd out{::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (!out.ok()) common::raise_os_error(errno, where);
    if (const int err = common::write_all(out.get(), text)) common::raise_os_error(err, where);
}

// Copies the regular files of the directory `from` into a new directory `name` in `dir`.
void copy_directory(const std::string& from, int dir, const char* name, py::handle where) {
    DIR* stream = ::opendir(from.c_str());
    if (!stream && (errno == ENOENT || errno == ENOTDIR)) return;
    if (!stream) common::raise_os_error(errno, common::fs_decode(from));
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string n = entry->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(stream);
    if (::mkdirat(dir, name, 0700) != 0) common::raise_os_error(errno, where);
    const common::Fd sub{::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (!sub.ok()) common::raise_os_error(errno, where);
    for (const std::string& n : names) {
        std::string text;
        if (read_settings_file(from + "/" + n, text)) write_private_file(sub.get(), n.c_str(), where, text);
    }
}

}  // namespace

AuthCache::AuthCache(py::handle self) {
    py::object tmp = py::module_::import("tempfile").attr("gettempdir")();
    const std::string parent = common::fs_encode(tmp);
    {
        py::gil_scoped_release unlocked;
        common::sweep_call_directories(parent, kKind);
    }
    if (!has_account(self)) return;
    // svn is handed the directory by name: another user who may rename or replace a directory on the
    // way could put one of theirs under that name, and svn would write the password there.
    const std::string shared = common::directory_others_may_change(parent);
    if (!shared.empty())
        raise(self, "ScmCommandError",
              "the account is not kept in the temporary directory " + parent + ": other users may rename or replace "
              "what " + shared + " holds (set TMPDIR to a directory of this user's own)");
    if (const int err = dir_.make_held_in(parent, kKind)) common::raise_os_error(err, tmp);
    // svn given a configuration directory reads nothing else: the machine's settings and the user's go
    // into it as svn would read them from both.
    std::string text;
    if (settings_text("servers", text)) write_private_file(dir_.fd(), "servers", tmp, without_storage_settings(text));
    if (settings_text("config", text)) write_private_file(dir_.fd(), "config", tmp, text);
    const std::string user = user_config_dir();
    if (user.empty()) return;
    if (::mkdirat(dir_.fd(), "auth", 0700) != 0) common::raise_os_error(errno, tmp);
    const common::Fd auth{::openat(dir_.fd(), "auth", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (!auth.ok()) common::raise_os_error(errno, tmp);
    for (const char* name : kAuthDirs) copy_directory(user + "/auth/" + name, auth.get(), name, tmp);
}

void AuthCache::add_options(std::vector<std::string>& tokens) const {
    tokens.emplace_back("--config-dir");
    tokens.push_back(q(common::fs_decode(dir_.path())));
}

void AuthCache::store(py::handle self, const std::string& url_operand, py::handle interval) {
    Run run;
    run.tokens = svn("info");
    run.tokens.push_back(url_operand);
    add_non_interactive(self, run.tokens);
    add_account(self, run.tokens);
    add_options(run.tokens);
    add_tunnel(self, run.tokens);
    run.tokens.insert(run.tokens.end(), std::begin(kStoreOptions), std::end(kStoreOptions));
    run.locale_env = true;
    run.log_files = true;
    if (common::is_tighter_interval(interval, 180)) run.interval = py::reinterpret_borrow<py::object>(interval);
    try {
        run_svn(self, run);
    } catch (py::error_already_set& e) {
        if (!is_scm_command_error(e) || !says_url_missing(common::to_utf8(py::str(e.value())))) throw;
        log(self, "debug", std::string("svn info of the repository URL failed, the run goes on: ") + e.what());
    }
    // svn wrote the cache under its umask (0644 under 022).
    dir_.keep_private();
}

void AuthCache::fill(py::handle self, py::handle interval) {
    if (!active() || filled_) return;
    store(self, configured_url_operand(self), interval);
    filled_ = true;
}

void AuthCache::fill_for(py::handle self, py::handle url, py::handle interval) {
    if (!active()) return;
    const std::string text = common::to_utf8(url);
    py::object configured = self.attr("parmes_dict").attr("get")("url");
    if (!PyUnicode_Check(configured.ptr()) || !same_server(text, common::to_utf8(configured))) return;
    if (!stored_urls_.insert(text).second) return;
    store(self, at_safe(self, url), interval);
}

bool AuthCache::fill_for_failed_externals(py::handle self, const py::error_already_set& error, py::handle interval) {
    if (!active() || !is_scm_command_error(error)) return false;
    // One store per realm: the first that adds one ends the round, and the rerun places every external
    // of that realm; what still fails then names the URLs left.
    for (const std::string& url : unreachable_external_urls(common::to_utf8(py::str(error.value())))) {
        const std::set<std::string> before = realms();
        try {
            fill_for(self, common::from_utf8(url), interval);
        } catch (py::error_already_set& e) {
            if (!is_scm_command_error(e)) throw;
            log(self, "debug", std::string("svn info of an external's URL failed: ") + e.what());
        }
        if (realms() != before) return true;
    }
    return false;
}

// The realms the cache holds an account for: svn names each one's file after its realm.
std::set<std::string> AuthCache::realms() const {
    const common::Fd simple{::openat(dir_.fd(), "auth/svn.simple", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (!simple.ok()) return {};
    const std::vector<std::string> names = common::entry_names(simple.get());
    return {names.begin(), names.end()};
}

namespace {

// The URL a working copy holds for the local path `target` (svn info, which reads the working copy
// alone); None where svn names none (an unversioned path: the query's own run then says so).
py::object working_copy_url(py::handle self, py::handle target, py::handle interval) {
    Run run;
    run.tokens = svn("info");
    run.tokens.insert(run.tokens.end(), {"--show-item", "url"});
    run.tokens.push_back(at_safe(self, target));
    run.tokens.emplace_back("--non-interactive");
    run.locale_env = true;
    if (common::is_tighter_interval(interval, 180)) run.interval = py::reinterpret_borrow<py::object>(interval);
    py::list lines;
    try {
        lines = run_lines(self, run);
    } catch (py::error_already_set& e) {
        if (!is_scm_command_error(e)) throw;
        return py::none();
    }
    if (py::len(lines) != 1 || !is_url(lines[0])) return py::none();
    return lines[0];
}

}  // namespace

bool in_another_working_copy(py::handle self, py::handle target) {
    if (is_url(target) || !common::is_set(self.attr("_working_path"))) return false;
    const std::string working = common::fs_encode(os_path().attr("abspath")(self.attr("_working_path")));
    const std::string path = common::fs_encode(os_path().attr("abspath")(target));
    const std::string root = working_copy_root(path);
    if (root.empty()) return false;
    // The driver's own where the path lies at or below the working path and svn meets no working copy
    // between the two on its way up.
    auto at_or_below = [](const std::string& p, const std::string& dir) {
        return p == dir || dir == "/" || common::starts_with(p, dir + "/");
    };
    return !(at_or_below(path, working) && at_or_below(working, root));
}

void add_query_credentials(py::handle self, std::vector<std::string>& tokens, py::handle target,
                           std::optional<AuthCache>& cache, py::handle interval) {
    if (!has_account(self) || !in_another_working_copy(self, target)) {
        add_credentials(self, tokens);
        return;
    }
    cache.emplace(self);
    // The repository svn asks is the target's own; the configured URL's realm may not be its realm.
    py::object url = working_copy_url(self, target, interval);
    if (url.is_none()) cache->fill(self, interval);
    else cache->fill_for(self, url, interval);
    cache->add_options(tokens);
    add_tunnel(self, tokens);
}

}  // namespace cvcs
