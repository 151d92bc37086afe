// The launcher that keeps every write of svn checkout, update and cleanup beneath the working copy
// they write to (and the run's own temporary directory), where the kernel offers Landlock; where it
// does not, the run goes unconfined and says so.
#include "confinement.hpp"
#include "working_copy_path.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "../../common/call_directory_sweep.hpp"
#include "../../common/interval.hpp"
#include "../../common/landlock_abi.hpp"
#include "../../common/path_within.hpp"

extern char** environ;

namespace cvcs {
namespace {

// The kind of the runs' temporary directories (their names: this and 16 hexadecimal digits), held while
// their call runs: one whose call was killed with its process goes with the next call's sweep.
constexpr const char* kRunKind = ".cvcs-run-";

// The probe makes one system call; a probe that takes longer than this was stopped by someone.
constexpr int kProbeSeconds = 10;

// What the launcher's probe answered: the kernel's Landlock ABI (or -errno), or the signal that
// killed it; `error` where there is no answer at all.
struct ProbeAnswer {
    int abi = 0;
    int signal = 0;
    std::string error;
};

// Runs `launcher --probe` and waits for its exit, at most kProbeSeconds. Not a run of the host's
// runner: it asks the kernel about this process's lot, no tool runs, and it is no line of any log.
ProbeAnswer probe(const std::string& launcher) {
    ProbeAnswer answer;
    char* const argv[] = {const_cast<char*>(launcher.c_str()), const_cast<char*>("--probe"), nullptr};
    pid_t pid = 0;
    if (const int err = ::posix_spawn(&pid, launcher.c_str(), nullptr, nullptr, argv, environ)) {
        answer.error = "cannot run " + launcher + ": " + std::strerror(err);
        return answer;
    }
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::seconds(kProbeSeconds);
    auto pause = std::chrono::microseconds(50);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) {  // ECHILD: a host that ignores SIGCHLD has the kernel reap it
            answer.error = "the Landlock probe of " + launcher + " gave no answer: " + std::strerror(errno);
            return answer;
        }
        if (clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            answer.error = "the Landlock probe of " + launcher + " gave no answer within " +
                           std::to_string(kProbeSeconds) + " seconds";
            return answer;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
    if (WIFSIGNALED(status)) {
        answer.signal = WTERMSIG(status);
    } else if (!WIFEXITED(status) || (answer.abi = common::abi_of_probe_status(WEXITSTATUS(status))) == 0) {
        answer.error = "the Landlock probe of " + launcher + " exited with status " +
                       std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : status);
    }
    return answer;
}

// Where the call's temporary directory goes: the system's temporary directory, or /tmp where that
// lies inside the bound (svn would find its spill files in the working copy).
py::object temp_parent(py::handle bound) {
    py::object tmp = py::module_::import("tempfile").attr("gettempdir")();
    return common::lies_within(os_path(), tmp, bound) ? py::object(py::str("/tmp")) : tmp;
}

}  // namespace

Confinement::Confinement(py::handle self, py::handle bound, const char* what) {
    py::object here = os_path().attr("dirname")(module().attr("__file__"));
    py::object launcher = os_path().attr("join")(here, kLauncherName);
    const std::string launcher_path = common::fs_encode(launcher);
    ProbeAnswer answer;
    {
        py::gil_scoped_release unlocked;
        answer = probe(launcher_path);
    }
    if (!answer.error.empty()) raise(self, "ScmCommandError", answer.error);
    if (answer.signal != 0 && answer.signal != SIGSYS)
        raise(self, "ScmCommandError", "the Landlock probe of " + launcher_path + " was killed by signal " +
                                           std::to_string(answer.signal));
    if (answer.signal == SIGSYS || answer.abi < common::kLandlockMinAbi) {
        const std::string why =
            answer.signal == SIGSYS ? "no Landlock (a seccomp filter kills its calls)"
            : answer.abi < 0        ? std::string("no Landlock (") + std::strerror(-answer.abi) + ")"
                                    : "Landlock ABI " + std::to_string(answer.abi) + ", which refuses svn's renames";
        log(self, "warning",
            std::string("the kernel offers ") + why + ": svn " + what +
                " runs unconfined, its writes (those of externals too) are not kept inside the working copy");
        return;
    }
    py::object parent = temp_parent(bound);
    const std::string parent_path = common::fs_encode(parent);
    {
        py::gil_scoped_release unlocked;
        common::sweep_call_directories(parent_path, kRunKind);
    }
    if (const int err = temp_.make_held_in(parent_path, kRunKind))
        raise(self, "ScmCommandError",
              "cannot make a temporary directory for svn " + std::string(what) + " in " + parent_path + ": " +
                  std::strerror(err));
    words_ = {q(launcher), "--temp", q(common::fs_decode(temp_.path())), q(bound)};
}

py::object write_bound(py::handle path) {
    const std::string root = working_copy_root(common::fs_encode(path));
    return root.empty() ? py::reinterpret_borrow<py::object>(path) : common::fs_decode(root);
}

py::object checkout_bound(py::handle self, py::handle working, py::handle interval) {
    const std::string path = common::fs_encode(working);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return py::reinterpret_borrow<py::object>(working);
    const std::string root = working_copy_root(path);
    if (root.empty() || root == path) return py::reinterpret_borrow<py::object>(working);
    // A directory inside another working copy: svn checks out into it as an update of that one where it
    // versions the directory, else it makes a new working copy there (and only reads the other one).
    Run run;
    run.tokens = svn("info");
    run.tokens.insert(run.tokens.end(), {"--show-item", "kind", at_safe(self, working)});
    run.locale_env = true;
    run.check = false;  // an unversioned directory: a warning and a failed exit, the answer "no"
    if (common::is_tighter_interval(interval, 180)) run.interval = py::reinterpret_borrow<py::object>(interval);
    py::list lines = run_lines(self, run);
    const bool versioned = lines.size() == 1 && common::strip_text(lines[0]).equal(py::str("dir"));
    return versioned ? common::fs_decode(root) : py::reinterpret_borrow<py::object>(working);
}

std::vector<std::string> missing_directories(const std::string& working) {
    std::vector<std::string> made;
    std::string path = working;
    struct stat st;
    while (!path.empty() && path != "/" && ::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        made.push_back(path);
        const auto slash = path.find_last_of('/');
        if (slash == std::string::npos) break;
        path.erase(slash);
        while (path.size() > 1 && path.back() == '/') path.pop_back();
    }
    return made;
}

void remove_empty(const std::vector<std::string>& made) {
    for (const std::string& dir : made)
        if (::rmdir(dir.c_str()) != 0) return;
}

}  // namespace cvcs
