#include "replacing_file.hpp"

#include "text.hpp"

namespace common {

ReplacingFile::ReplacingFile(py::object target) : target_(target), path_(target) {
    py::module_ os = py::module_::import("os");
    py::object os_path = os.attr("path");
    if (py::bool_(os_path.attr("isdir")(target))) return;
    py::object dir = os_path.attr("dirname")(target);
    // O_EXCL: a name that exists (a file, a symlink planted there) is never opened, only passed over.
    py::object flags = os.attr("O_WRONLY") | os.attr("O_CREAT") | os.attr("O_EXCL");
    for (int attempt = 0;; ++attempt) {
        py::object name = py::str(".tmp-") + py::str(os.attr("urandom")(8).attr("hex")());
        py::object candidate = os_path.attr("join")(dir, name);
        try {
            os.attr("close")(os.attr("open")(candidate, flags, 0666));
        } catch (py::error_already_set& e) {
            if (attempt < 16 && e.matches(PyExc_FileExistsError)) continue;
            throw;
        }
        path_ = candidate;
        replaces_ = true;
        return;
    }
}

void ReplacingFile::commit() {
    if (!replaces_ || done_) return;
    py::module_::import("os").attr("replace")(path_, target_);
    done_ = true;
}

void ReplacingFile::discard() {
    if (!replaces_ || done_) return;
    done_ = true;
    try {
        py::module_::import("os").attr("unlink")(path_);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_FileNotFoundError)) throw;
    }
}

py::object text_path(const ModuleContext& ctx, py::handle value, const char* name) {
    py::object path = py::reinterpret_borrow<py::object>(value);
    if (!PyUnicode_Check(path.ptr()) && PyObject_HasAttrString(path.ptr(), "__fspath__"))
        path = py::module_::import("os").attr("fspath")(path);
    if (!PyUnicode_Check(path.ptr()))
        ctx.raise_builtin(PyExc_TypeError, std::string(name) + " must be a str, not " +
                                               to_utf8(py::type::of(path).attr("__name__")));
    return path;
}

}  // namespace common
