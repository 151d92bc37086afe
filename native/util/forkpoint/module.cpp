// Module body of util.forkpoint: the standard-library names, the host's names, the module logger and
// the factories RunCmd and MergeUtil.
#include "../../common/host_import.hpp"
#include "../../common/pyclass.hpp"
#include "../../common/text.hpp"
#include "forkpoint.hpp"

namespace forkpoint {
namespace {

common::ModuleContext g_context;
common::HostError g_node_error;

}  // namespace

const common::ModuleContext& context() { return g_context; }
py::module_ module() { return g_context.module(); }
common::HostError node_error() { return g_node_error; }

void bind(py::module_ m) {
    g_context.bind(m, py::str(m.attr("__name__")).cast<std::string>().c_str());
    g_node_error = g_context.error_kind("NodeError");
}

py::object scrubbed_bytes(py::handle line) {
    py::object obj = py::reinterpret_borrow<py::object>(line);
    const std::string raw = py::bytes(obj);
    const std::string clean = common::Scrub()(raw);
    return clean == raw ? obj : py::object(py::bytes(clean));
}

void log(common::Level level, py::handle text) { g_context.log(level, common::to_utf8(text)); }

}  // namespace forkpoint

PYBIND11_MODULE(forkpoint, m) {
    namespace py = pybind11;
    m.doc() = "\n合流工具类\n";
    common::import_modules(m, {"shlex", "logging", "platform"});
    common::import_from(m, "util.exceptions", {"NodeError"});
    common::import_from(m, "util.errcode", {"E_NODE_TASK_SCM_FAILED"});
    common::import_from(m, "util.subprocc", {"SubProcController"});
    forkpoint::bind(m);

    // The public names are factories: each call makes a new, independent object.
    py::object run_cmd = forkpoint::make_run_cmd_class(m);
    py::object merge_util = forkpoint::make_merge_util_class(m);
    m.def("RunCmd", [run_cmd]() { return run_cmd(); }, common::factory_doc(forkpoint::kRunCmdDoc, run_cmd).c_str());
    m.def("MergeUtil", [merge_util]() { return merge_util(); },
          common::factory_doc(forkpoint::kMergeUtilDoc, merge_util).c_str());
}
