// A configuration directory of the call's own that keeps the account for the configured server.
#include "auth_cache.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "../../common/call_directory_sweep.hpp"
#include "../../common/fd.hpp"
#include "../../common/interval.hpp"
#include "../../common/os_error.hpp"
#include "../../common/text.hpp"
#include "query_support.hpp"
#include "working_copy_path.hpp"

namespace cvcs {
namespace {

// What of the user's own configuration directory the call's one carries: the settings (proxies,
// certificate authorities, client certificates, password stores) and the server certificates and
// client-certificate passphrases the user accepted or saved before. Not the user's saved accounts:
// with an account configured svn never took those (the account on its command line came first).
const char* const kSettings[] = {"servers", "config"};
const char* const kAuthDirs[] = {"svn.ssl.server", "svn.ssl.client-passphrase"};

// The fill run may store the password in the clear: in this directory alone, which is private to the
// call (0700) and removed with it. No keyring or agent is asked.
const char* const kStoreOptions[] = {
    "--config-option=config:auth:password-stores=",
    "--config-option=servers:global:store-auth-creds=yes",
    "--config-option=servers:global:store-passwords=yes",
    "--config-option=servers:global:store-plaintext-passwords=yes",
};

// The name every call's directory begins with: what a later call recognises as a leftover of one killed
// while it ran (which alone could not remove its own).
constexpr const char* kKind = ".cvcs-account-";

bool absent(int err) { return err == ENOENT || err == ENOTDIR; }

// Copies the regular file `from` (links followed: the user's own) to `name` in `dir`, mode 0600. A
// source that does not exist or is no regular file is skipped; another failure is the OSError open()
// or read() would raise, naming the source.
void copy_file(const std::string& from, int dir, const char* name) {
    const common::Fd in{::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat st;
    if (!in.ok() && absent(errno)) return;
    if (!in.ok() || ::fstat(in.get(), &st) != 0) common::raise_os_error(errno, common::fs_decode(from));
    if (!S_ISREG(st.st_mode)) return;
    const common::Fd out{::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (!out.ok()) common::raise_os_error(errno, common::fs_decode(from));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        if (got == 0) return;
        if (got < 0) {
            if (errno == EINTR) continue;
            common::raise_os_error(errno, common::fs_decode(from));
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out.get(), buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) common::raise_os_error(errno, common::fs_decode(from));
            done += put;
        }
    }
}

// Copies the regular files of the directory `from` into a new directory `name` in `dir`.
void copy_directory(const std::string& from, int dir, const char* name) {
    DIR* stream = ::opendir(from.c_str());
    if (!stream && absent(errno)) return;
    if (!stream) common::raise_os_error(errno, common::fs_decode(from));
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string n = entry->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(stream);
    if (::mkdirat(dir, name, 0700) != 0) common::raise_os_error(errno, common::fs_decode(from));
    const common::Fd sub{::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (!sub.ok()) common::raise_os_error(errno, common::fs_decode(from));
    for (const std::string& n : names) copy_file(from + "/" + n, sub.get(), n.c_str());
}

// The user's svn configuration directory as svn finds it: .subversion in $HOME, else in the account's
// home directory; "" when there is none.
std::string user_config_dir() {
    py::object home = os_path().attr("expanduser")("~");
    const std::string text = common::fs_encode(home);
    if (text.empty() || text[0] != '/') return "";
    return text + "/.subversion";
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
    if (const int err = dir_.make_held_in(parent, kKind)) common::raise_os_error(err, tmp);
    const std::string user = user_config_dir();
    if (user.empty()) return;
    for (const char* name : kSettings) copy_file(user + "/" + name, dir_.fd(), name);
    if (::mkdirat(dir_.fd(), "auth", 0700) != 0) common::raise_os_error(errno, tmp);
    const common::Fd auth{::openat(dir_.fd(), "auth", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (!auth.ok()) common::raise_os_error(errno, tmp);
    for (const char* name : kAuthDirs) copy_directory(user + "/auth/" + name, auth.get(), name);
}

void AuthCache::add_options(std::vector<std::string>& tokens) const {
    tokens.emplace_back("--config-dir");
    tokens.push_back(q(common::fs_decode(dir_.path())));
}

void AuthCache::fill(py::handle self, py::handle interval) {
    if (!active() || filled_) return;
    Run run;
    run.tokens = svn("info");
    run.tokens.push_back(configured_url_operand(self));
    add_non_interactive(self, run.tokens);
    add_account(self, run.tokens);
    add_options(run.tokens);
    run.tokens.insert(run.tokens.end(), std::begin(kStoreOptions), std::end(kStoreOptions));
    run.locale_env = true;
    run.log_files = true;
    if (common::is_tighter_interval(interval, 180)) run.interval = py::reinterpret_borrow<py::object>(interval);
    try {
        run_svn(self, run);
    } catch (py::error_already_set& e) {
        if (!is_scm_command_error(e) || e.matches(module().attr("ScmNetworkError")) ||
            e.matches(module().attr("ScmAuthFailedError")))
            throw;
        log(self, "debug", std::string("svn info of the repository URL failed, the run goes on: ") + e.what());
    }
    // svn wrote the cache under its umask (0644 under 022).
    dir_.keep_private();
    filled_ = true;
}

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
    cache->fill(self, interval);
    cache->add_options(tokens);
}

}  // namespace cvcs
