/*
 * Confines the process with Landlock. A ruleset handles every write right the kernel's ABI knows,
 * and path-beneath rules grant those rights back beneath each given directory and, as file rights,
 * on the writable character devices. The ruleset is then enforced on the calling thread. In main,
 * make_directories runs before restrict_writes_to, because a directory that does not exist yet
 * cannot be opened and so would get no rule.
 */
#include "confine.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <cstring>

#include "common/fd.hpp"
#include "common/landlock_abi.hpp"

namespace confine {
namespace {

// Reads errno when called, so it must come straight after the failing call.
std::string failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A path-beneath rule granting `rights` below (or on) the file `fd` names.
bool add_rule(int ruleset, int fd, std::uint64_t rights) {
    landlock_path_beneath_attr rule{};
    rule.allowed_access = rights;
    rule.parent_fd = fd;
    return syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
}

}  // namespace

void make_directories(const std::string& dir) {
    // Each prefix up to a slash is made in turn, and the search starts at 1 so a leading "/"
    // yields no root part. For "/a/b/" the parts are "/a" and "/a/b", and "/a/b/" itself is
    // skipped for its trailing slash. mkdir results are ignored, so an existing part is simply
    // passed over.
    for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        if (!part.empty() && part.back() != '/') ::mkdir(part.c_str(), 0777);
        if (slash == std::string::npos) return;
    }
}

bool restrict_writes_to(const std::vector<std::string>& dirs, std::string& error) {
    const int abi = common::landlock_abi();
    if (abi < 0) {
        // A negative ABI is the negated errno of the failed query; it is put back into errno so
        // that failed() can print it.
        errno = -abi;
        error = failed("the kernel offers no Landlock (landlock_create_ruleset)");
        return false;
    }
    if (abi < common::kLandlockMinAbi) {
        error = "the kernel's Landlock (ABI " + std::to_string(abi) + ") refuses every rename across directories";
        return false;
    }
    landlock_ruleset_attr attr{};
    attr.handled_access_fs = common::landlock_write_rights(abi);
    common::Fd ruleset(static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0)));
    if (!ruleset.ok()) {
        error = failed("landlock_create_ruleset");
        return false;
    }
    for (const std::string& dir : dirs) {
        common::Fd root(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (root.ok() && !add_rule(ruleset.get(), root.get(), attr.handled_access_fs)) {
            error = failed(("landlock_add_rule on " + dir).c_str());
            return false;
        }
    }
    // The devices svn opens for writing; a missing one needs no rule.
    for (const char* device : {"/dev/null", "/dev/tty"}) {
        common::Fd fd(::open(device, O_PATH | O_CLOEXEC));
        struct stat st;
        if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
        // A rule on a non-directory may carry file rights only, hence the narrower set.
        if (!add_rule(ruleset.get(), fd.get(), common::landlock_file_write_rights(abi))) {
            error = failed((std::string("landlock_add_rule on ") + device).c_str());
            return false;
        }
    }
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        error = failed("prctl(PR_SET_NO_NEW_PRIVS)");
        return false;
    }
    if (syscall(SYS_landlock_restrict_self, ruleset.get(), 0) != 0) {
        error = failed("landlock_restrict_self");
        return false;
    }
    return true;
}

}  // namespace confine
