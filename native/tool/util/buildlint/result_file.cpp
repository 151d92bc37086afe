#include "result_file.hpp"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "../../../common/os_error.hpp"
#include "../../../common/posix_path.hpp"
#include "../../../common/take_over.hpp"
#include "../../../common/text.hpp"

namespace buildlint {
namespace {

// The new file's name in the call's directory.
constexpr const char* kNewFile = "result.json";

}  // namespace

ResultFile::ResultFile(py::object path) : path_(std::move(path)) {
    const std::string text = common::fs_encode(path_);
    const auto [dir, name] = common::posix_path::cut_last_name(text);
    dir_ = common::Fd(::open(dir.empty() ? "." : std::string(dir).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir_.ok()) common::raise_os_error(errno, path_);
    // Only a name is kept: a path with a slash in it would be looked up afresh by the *at() calls.
    if (name.empty() || name == "." || name == "..") common::raise_os_error(EISDIR, path_);
    name_ = name;

    struct stat old;
    const bool exists = ::fstatat(dir_.get(), name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) common::raise_os_error(errno, path_);
    const bool regular = exists && S_ISREG(old.st_mode);
    if (exists && S_ISDIR(old.st_mode)) common::raise_os_error(EISDIR, path_);
    // A result the process may not write stays refused, as open(path, "w") refuses it.
    if (regular && ::faccessat(dir_.get(), name_.c_str(), W_OK, AT_EACCESS) != 0) common::raise_os_error(errno, path_);

    if (const int err = call_.make(dir_.get(), dir)) common::raise_os_error(err, path_);
    // A plain create's mode (the umask applies); private all the same inside the call's directory.
    file_ = common::Fd(::openat(call_.fd(), kNewFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file_.ok()) common::raise_os_error(errno, path_);
    // The old file's mode, and its owner where that may be given, as every replaced file keeps them.
    if (regular) common::take_over(file_.get(), old, path_);
}

void ResultFile::commit() {
    // Whatever the path names now is replaced by the rename, never followed.
    if (::renameat(call_.fd(), kNewFile, dir_.get(), name_.c_str()) != 0) common::raise_os_error(errno, path_);
}

}  // namespace buildlint
