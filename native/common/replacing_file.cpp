#include "replacing_file.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "no_nul.hpp"
#include "os_error.hpp"
#include "posix_path.hpp"
#include "raised.hpp"
#include "take_over.hpp"
#include "text.hpp"

namespace common {
namespace {

// Links followed in a chain at most: the kernel's own limit for a path.
constexpr int kMaxLinks = 40;

// The name of the tool's file in the call's directory.
constexpr const char* kToolFile = "content";

// The kind of a file that is not a regular one, for a refusal.
const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Whether a file made by this process can be given `old`'s owner and group: root can, anyone else
// only for their own file of one of their groups.
bool may_give_owner(const struct stat& old) {
    const uid_t uid = ::geteuid();
    return uid == 0 || (old.st_uid == uid && (old.st_gid == ::getegid() || ::group_member(old.st_gid)));
}

// A directory part of a path (cut_last_name) as open() takes it: "" is the working directory.
std::string openable(std::string_view dir) { return dir.empty() ? "." : std::string(dir); }

// A path that ends in a slash and names no directory: the shell's open(O_CREAT) refuses it as "Is a
// directory" where the directory its last name would go in can be reached, with that lookup's error
// otherwise.
[[noreturn]] void refuse_as_create(std::string_view end, py::handle shown) {
    while (end.size() > 1 && end.back() == '/') end.remove_suffix(1);
    const std::string dir = openable(posix_path::cut_last_name(end).first);
    struct stat st;
    raise_os_error(::stat(dir.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : ENOTDIR, shown);
}

}  // namespace

ReplacingFile::ReplacingFile(py::object target, py::object shown, Directory directory)
    : path_(target), given_(target), shown_(shown ? shown : target) {
    // A directory goes to the tool as it is (path() stays the target), or is refused as the shell's
    // open refuses it, naming the path the shell would.
    const auto refuse_directory = [&] {
        if (directory == Directory::Refused) raise_os_error(EISDIR, given_);
    };
    // The path the link chain ends at, as open() would follow it (a dangling link names a file to create).
    std::string end = fs_encode(target);  // a NUL: ValueError, as os refuses it
    struct stat st;
    bool exists = false;
    for (int links = 0;; ++links) {
        if (!end.empty() && end.back() == '/') {
            if (::stat(end.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                refuse_directory();
                return;
            }
            refuse_as_create(end, shown_);
        }
        if (::lstat(end.c_str(), &st) != 0) {
            if (errno != ENOENT) raise_os_error(errno, shown_);
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            break;
        }
        if (links == kMaxLinks) raise_os_error(ELOOP, shown_);
        std::string to;
        if (!posix_path::read_link(end, to)) raise_os_error(errno, shown_);
        end = posix_path::join(posix_path::cut_last_name(end).first, to);
    }
    if (exists && S_ISDIR(st.st_mode)) {
        refuse_directory();
        return;
    }
    // The shell opens the target before the command runs and refuses one it may not write.
    if (exists && ::faccessat(AT_FDCWD, end.c_str(), W_OK, AT_EACCESS) != 0) raise_os_error(errno, shown_);

    // The name kept is what follows the last slash ("d//name" is "name" in "d//"), never a path: a
    // name with a slash in it would be resolved from the root by every *at() call below.
    const auto [dir, name] = posix_path::cut_last_name(end);
    base_ = name;
    target_dir_ = Fd(::open(openable(dir).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!target_dir_.ok()) raise_os_error(errno, shown_);
    int err = call_.make(target_dir_.get(), dir);
    beside_ = err == 0;
    if (err != 0 && exists && (err == EACCES || err == EPERM || err == EROFS)) {
        // No directory can be made beside a target the process may write: the tool writes elsewhere and
        // commit() copies the content in.
        err = call_.make_in(fs_encode(py::module_::import("tempfile").attr("gettempdir")()));
    }
    if (err != 0) raise_os_error(err, shown_);
    path_ = fs_decode(call_.path_of(kToolFile));
}

void ReplacingFile::run_tool(const std::function<void()>& run, py::handle plain_error) {
    try {
        run();
    } catch (py::error_already_set& failure) {
        if (!call_.made() || Py_TYPE(failure.value().ptr()) != reinterpret_cast<PyTypeObject*>(plain_error.ptr()) ||
            !call_.full())
            throw;
        failure.restore();
        PyObject* tool_error = take_raised();
        errno = ENOSPC;
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, shown_.ptr());
        chain_raised(tool_error);
        throw py::error_already_set();
    }
}

void ReplacingFile::commit(double wait_seconds, const Refusal& refuse) {
    if (!call_.made()) return;
    // What the tool made, reached through the call's own directory and never through a link.
    struct stat made;
    if (::fstatat(call_.fd(), kToolFile, &made, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) refused(refuse, "the tool wrote nothing for " + quoted(shown_));
        raise_os_error(errno, shown_);
    }
    Fd content;
    if (S_ISREG(made.st_mode)) {
        content = Fd(::openat(call_.fd(), kToolFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!content.ok() || ::fstat(content.get(), &made) != 0) raise_os_error(errno, shown_);
    }
    if (!S_ISREG(made.st_mode))
        refused(refuse, std::string("what the tool wrote for ") + quoted(shown_) + " is " + kind_of(made.st_mode));
    if (made.st_uid != ::geteuid())
        refused(refuse, "what the tool wrote for " + quoted(shown_) + " is not this process's own file");

    struct stat st;
    const bool exists = ::fstatat(target_dir_.get(), base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) raise_os_error(errno, shown_);
    const bool rename = beside_ && (!exists || (S_ISREG(st.st_mode) && st.st_nlink == 1 && may_give_owner(st)));
    if (rename) {
        if (exists) take_over(content.get(), st, shown_);
        // A link planted at the target since the look above is replaced by the rename, never followed.
        if (::renameat(call_.fd(), kToolFile, target_dir_.get(), base_.c_str()) != 0) raise_os_error(errno, shown_);
        return;
    }
    // A second name, a FIFO's reader, a device, an owner: each keeps what the path is.
    write_in_place(content.get(), {target_dir_.get(), base_, shown_, exists && S_ISFIFO(st.st_mode), wait_seconds},
                   refuse);
}

py::object ReplacingFile::naming_target(py::handle message) const {
    py::object text = py::reinterpret_borrow<py::object>(message);
    if (!PyUnicode_Check(message.ptr())) return text;
    if (call_.made()) {
        // A path in the call's directory, up to the end of a quoted or colon-ended path, however the tool
        // printed the directory: as it was handed over, made absolute, or tidied some other way (any
        // path text ending in the directory's unique name). Compiled once, at the first message.
        if (!pattern_) {
            const py::module_ re = py::module_::import("re");
            const py::object escape = re.attr("escape");
            const std::string absolute =
                fs_encode(py::module_::import("os").attr("path").attr("abspath")(fs_decode(call_.path())));
            pattern_ = re.attr("compile")(
                py::str("(?:") + escape(fs_decode(posix_path::cut_last_name(call_.path()).first)) + py::str("|") +
                escape(fs_decode(posix_path::cut_last_name(absolute).first)) + py::str("|[^\\s'\"]*/)?") +
                escape(fs_decode(call_.name())) + py::str("(?:/[^\\s'\":]*)?"));
        }
        text = pattern_.attr("sub")(shown_.attr("replace")("\\", "\\\\"), text);
    }
    if (!given_.is(shown_)) text = text.attr("replace")(given_, shown_);
    return text;
}

py::object text_path(const ModuleContext& ctx, py::handle value, const char* name) {
    py::object path = py::reinterpret_borrow<py::object>(value);
    if (!PyUnicode_Check(path.ptr()) && PyObject_HasAttrString(path.ptr(), "__fspath__"))
        path = py::module_::import("os").attr("fspath")(path);
    if (!PyUnicode_Check(path.ptr()))
        ctx.raise_builtin(PyExc_TypeError, std::string(name) + " must be a str, not " +
                                               to_utf8(py::type::of(path).attr("__name__")));
    refuse_nul(path);
    return path;
}

}  // namespace common
