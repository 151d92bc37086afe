#include "rel_path.hpp"

#include "../../../common/text.hpp"
#include "../../../common/utf8.hpp"

namespace buildlint {
namespace {

namespace pp = common::posix_path;

// posixpath's realpath and relpath as imported; never released.
PyObject* g_realpath = nullptr;
PyObject* g_relpath = nullptr;

// The native walk answers as these functions do only when os.path still holds them (a host may put
// its own in place) and file names are UTF-8 with "surrogateescape", which the texts here are in.
bool host_functions_are_posix(py::handle os_path) {
#if PY_VERSION_HEX >= 0x030D0000
    // Later versions walk links differently; their own function answers.
    (void)os_path;
    return false;
#else
    if (!g_realpath || os_path.attr("realpath").ptr() != g_realpath || os_path.attr("relpath").ptr() != g_relpath)
        return false;
    py::module_ sys = py::module_::import("sys");
    return sys.attr("getfilesystemencoding")().cast<std::string>() == "utf-8" &&
           sys.attr("getfilesystemencodeerrors")().cast<std::string>() == "surrogateescape";
#endif
}

}  // namespace

void note_host_path_functions() {
    py::module_ posixpath = py::module_::import("posixpath");
    g_realpath = py::object(posixpath.attr("realpath")).release().ptr();
    g_relpath = py::object(posixpath.attr("relpath")).release().ptr();
}

py::object host_rel_path(py::handle os_path, py::handle source_dir, py::handle path) {
    py::object real = os_path.attr("realpath")(path);
    if (!common::truthy(real.attr("startswith")(source_dir))) return py::none();
    return os_path.attr("relpath")(real, source_dir);
}

RelPaths::RelPaths(py::object os_path, py::str source_dir)
    : os_path_(std::move(os_path)), source_dir_(std::move(source_dir)) {
    native_ = host_functions_are_posix(os_path_);
    source_ = common::to_utf8(source_dir_);
    ascii_source_ = PyUnicode_IS_ASCII(source_dir_.ptr());
}

py::object RelPaths::of(std::string_view file) {
    // A name that is not strict UTF-8 (a lone surrogate) the host would refuse to encode: its answer.
    auto host = [&] { return host_rel_path(os_path_, source_dir_, common::from_utf8(file)); };
    if (!native_ || !common::utf8_valid(file)) return host();
    const std::optional<std::string> real = real_.realpath(file);
    if (!real) return host();
    // str.startswith: on the bytes when the prefix is ASCII (no ASCII byte is part of a longer
    // character), else on the decoded text.
    bool inside;
    if (ascii_source_) {
        inside = common::starts_with(*real, source_);
    } else {
        const int r = PyUnicode_Tailmatch(common::from_utf8(*real).ptr(), source_dir_.ptr(), 0, PY_SSIZE_T_MAX, -1);
        if (r < 0) throw py::error_already_set();
        inside = r == 1;
    }
    if (!inside) return py::none();
    std::string_view cwd;
    if (!pp::isabs(source_)) {
        const std::string* here = real_.cwd();
        if (!here) return host();
        cwd = *here;
    }
    return common::from_utf8(pp::relpath(*real, source_, cwd));
}

}  // namespace buildlint
