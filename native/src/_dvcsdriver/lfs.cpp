// Large-file storage: whether a working copy uses it, whether git's extension runs, and the download.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../../common/fd_io.hpp"
#include "driver.hpp"

namespace dvcs {
namespace {

enum class Found { no, yes, error };

struct WalkResult {
    Found found = Found::no;
    int error = 0;     // errno of the file that could not be read
    std::string path;  // that file
};

// Reads the whole file and tells whether it holds the bytes "lfs". O_NONBLOCK keeps a FIFO of that
// name from blocking the walk; it changes nothing for a regular file.
Found file_mentions_lfs(const std::string& path, WalkResult& result) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        result.path = path;
        return Found::error;
    }
    std::string content;
    const int err = common::read_all(fd, content);  // an empty FIFO reads as empty
    ::close(fd);
    if (err) {
        result.error = err;
        result.path = path;
        return Found::error;
    }
    return content.find("lfs") != std::string::npos ? Found::yes : Found::no;
}

// Top-down walk of every directory below `dir` (".git" and submodules included, symbolic links to
// directories not followed, unreadable directories skipped) that stops at the first ".gitattributes"
// holding "lfs".
Found walk(const std::string& dir, WalkResult& result) {
    DIR* handle = ::opendir(dir.c_str());
    if (!handle) return Found::no;
    std::vector<std::string> subdirs;
    Found found = Found::no;
    while (const dirent* entry = ::readdir(handle)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        const std::string path = dir + "/" + name;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::lstat(path.c_str(), &st) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
        }
        if (type == DT_DIR) {
            subdirs.push_back(path);
            continue;
        }
        if (std::strcmp(name, ".gitattributes") != 0) continue;
        if (type == DT_LNK) {
            // A link to a directory counts as a directory (and is not entered); a dangling one is a file.
            struct stat st;
            if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        }
        found = file_mentions_lfs(path, result);
        if (found != Found::no) break;
    }
    ::closedir(handle);
    for (size_t i = 0; found == Found::no && i < subdirs.size(); ++i) found = walk(subdirs[i], result);
    return found;
}

bool check_use_lfs(py::object self) {
    py::object working = self.attr("_working_path");
    if (!common::is_set(working)) return false;
    const std::string root = common::to_utf8(working);
    WalkResult result;
    {
        py::gil_scoped_release unlocked;
        result.found = walk(root, result);
    }
    if (result.found == Found::error) {
        errno = result.error;
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, common::from_utf8(result.path).ptr());
        throw py::error_already_set();
    }
    return result.found == Found::yes;
}

// The path of one `git lfs ls-files` line ("<oid> <marker> <path>"), split at the first two blanks
// only (str.split(" ", 2)); None for an empty line or one with fewer fields. The path is sliced from
// the line itself, so any text in it, lone surrogates included, comes back as it came.
py::object listed_path(py::handle line) {
    PyObject* text = line.ptr();
    if (!PyUnicode_Check(text)) return py::none();
    const Py_ssize_t size = PyUnicode_GET_LENGTH(text);
    const Py_ssize_t first = PyUnicode_FindChar(text, ' ', 0, size, 1);
    if (first == -2) throw py::error_already_set();
    if (first < 0) return py::none();
    const Py_ssize_t second = PyUnicode_FindChar(text, ' ', first + 1, size, 1);
    if (second == -2) throw py::error_already_set();
    if (second < 0) return py::none();
    PyObject* path = PyUnicode_Substring(text, second + 1, size);
    if (!path) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(path);
}

py::list check_git_lfs_exist(py::object self, py::object interval) {
    Run run(self);
    run.cwd = working_dir(self);
    run.cmd.words({"git", "lfs", "ls-files"});
    run.interval = interval;
    run.log_stderr = true;
    py::list files;
    for (py::handle line : run_lines(self, run)) {
        py::object path = listed_path(line);
        if (!path.is_none()) files.append(path);
    }
    return files;
}

void lfs_pull(py::object self, py::object callback, py::object interval) {
    Run run(self);
    run.cwd = working_dir(self);
    run.cmd.words({"git", "lfs", "pull"});
    run.env = self.attr("_update_env_with_git_ssh")(environment_copy());
    run.stdout_callback = callback;  // each line, unchanged; its result is ignored by the runner
    run.interval = interval;
    run.log_stderr = true;
    run.remote = true;
    run.credentials = true;
    run_git(self, run);
}

}  // namespace

void add_lfs_methods(PyClassBuilder& cls) {
    cls.method("_check_use_lfs", &check_use_lfs)
        .method("_check_git_lfs_exist", &check_git_lfs_exist, py::arg("interval") = 180)
        .method("_lfs_pull", &lfs_pull, py::arg("callback") = py::none(), py::arg("interval") = 180);
}

}  // namespace dvcs
