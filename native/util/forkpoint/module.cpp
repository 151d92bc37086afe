// Module body of util.forkpoint: the standard-library names, the host's names, the module logger and
// the factories RunCmd and MergeUtil.
#include "../../common/host_import.hpp"
#include "../../common/scrub.hpp"
#include "../../common/text.hpp"
#include "forkpoint.hpp"

namespace forkpoint {
namespace {

PyObject* g_module = nullptr;  // owned for the life of the process

}  // namespace

py::module_ module() { return py::reinterpret_borrow<py::module_>(g_module); }

void set_module(py::module_ m) {
    Py_XINCREF(m.ptr());
    g_module = m.ptr();
}

py::str concat(std::initializer_list<py::handle> parts) {
    py::list texts;
    for (py::handle part : parts) texts.append(py::str(part));
    return py::str("").attr("join")(texts);
}

py::object scrubbed(py::handle text) {
    py::object obj = py::reinterpret_borrow<py::object>(text);
    if (PyBytes_Check(text.ptr())) {
        const std::string raw = py::bytes(obj);
        const std::string clean = common::scrub_credentials(raw);
        return clean == raw ? obj : py::object(py::bytes(clean));
    }
    if (!PyUnicode_Check(text.ptr())) return obj;
    const std::string raw = common::to_utf8(text);
    const std::string clean = common::scrub_credentials(raw);
    return clean == raw ? obj : py::object(common::from_utf8(clean));
}

void log(const char* level, py::handle text) { module().attr("logger").attr(level)(scrubbed(text)); }

namespace {

bool compare(py::handle a, py::handle b, int op) {
    PyObject* result = PyObject_RichCompare(a.ptr(), b.ptr(), op);
    if (!result) throw py::error_already_set();
    return common::truthy(py::reinterpret_steal<py::object>(result));
}

}  // namespace

bool differ(py::handle a, py::handle b) { return compare(a, b, Py_NE); }
bool equal(py::handle a, py::handle b) { return compare(a, b, Py_EQ); }

}  // namespace forkpoint

PYBIND11_MODULE(forkpoint, m) {
    namespace py = pybind11;
    m.doc() = "\n合流工具类\n";
    common::import_modules(m, {"shlex", "logging", "platform"});
    common::import_from(m, "util.exceptions", {"NodeError"});
    common::import_from(m, "util.errcode", {"E_NODE_TASK_SCM_FAILED"});
    common::import_from(m, "util.subprocc", {"SubProcController"});
    m.attr("logger") = m.attr("logging").attr("getLogger")(m.attr("__name__"));
    forkpoint::set_module(m);

    // The public names are factories: each call makes a new, independent object.
    py::object run_cmd = forkpoint::make_run_cmd_class(m);
    py::object merge_util = forkpoint::make_merge_util_class(m);
    m.def("RunCmd", [run_cmd]() { return run_cmd(); }, "调用SubProcController执行命令");
    m.def("MergeUtil", [merge_util]() { return merge_util(); }, "合流工具类");
}
