// Reading cloc's report files: bytes, strict UTF-8 with GBK as the fallback, backslashes folded,
// then JSON. The byte work runs without the GIL.
#include <cerrno>
#include <cstdio>
#include <memory>

#include <sys/stat.h>

#include "../../../common/os_error.hpp"
#include "linetally.hpp"
#include "report_text.hpp"

namespace linetally {
namespace {

PyObject* g_own_reader = nullptr;  // this module's read_cloc_result_json function

// All bytes of the file; 0 or the errno of the failure in `err`.
std::string read_all(const char* name, int& err) {
    err = 0;
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(name, "rb"), &std::fclose);
    if (!f) {
        err = errno;
        return {};
    }
    std::string data;
    struct stat st;
    if (fstat(fileno(f.get()), &st) == 0 && st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
    char buf[1 << 16];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f.get())) > 0;) data.append(buf, n);
    if (std::ferror(f.get())) err = errno ? errno : EIO;
    return data;
}

py::object read_cloc_result_json(py::object /*self*/, py::object cloc_file) {
    return parse_report(load_report(cloc_file));
}

}  // namespace

std::string load_report(py::handle path) {
    const std::string name = common::fs_encode(path);  // as open() takes it
    const char* cname = name.c_str();
    std::string data;
    int err = 0;
    {
        py::gil_scoped_release nogil;
        data = read_all(cname, err);
    }
    if (err) common::raise_os_error(err, path);

    bool utf8;
    {
        py::gil_scoped_release nogil;
        utf8 = is_strict_utf8(data);
    }
    if (!utf8) {
        // Strict GBK; its decoding error reaches the caller and nothing is logged then.
        py::object text = py::bytes(data).attr("decode")("gbk");
        log(common::Level::Warning, common::py_format("decode %s using gbk", py::make_tuple(path)));
        data = common::to_utf8(text);
    }
    py::gil_scoped_release nogil;
    return fold_backslashes(std::move(data));
}

py::object parse_report(const std::string& text) {
    PyObject* s = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
    if (!s) throw py::error_already_set();
    return module().attr("json").attr("loads")(py::reinterpret_steal<py::object>(s));
}

bool own_reader(py::handle self) {
    py::object method = self.attr("read_cloc_result_json");
    return PyMethod_Check(method.ptr()) && PyMethod_GET_FUNCTION(method.ptr()) == g_own_reader;
}

bool posix_paths() {
    py::object path = module().attr("os").attr("path");
    return py::hasattr(path, "__name__") && py::str(path.attr("__name__")).cast<std::string>() == "posixpath";
}

void remove_report(py::handle path) {
    try {
        module().attr("os").attr("remove")(path);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_FileNotFoundError)) throw;
    }
}

void add_report_methods(common::PyClassBuilder& cls) {
    cls.method("read_cloc_result_json", &read_cloc_result_json, py::arg("cloc_file"),
               "The parsed JSON of a cloc result file, its backslashes turned into \"/\".");
    g_own_reader = cls.cls().attr("read_cloc_result_json").ptr();
    Py_INCREF(g_own_reader);
}

}  // namespace linetally
