// Module body of task.basic.datahandler.defectmark: the host's names, the calculator, the hash kinds
// and the handler classes.
#include "../../../../common/host_import.hpp"
#include "defectmark.hpp"

namespace defectmark {
namespace {
PyObject* g_module = nullptr;  // kept for the life of the process, like the module itself
}

void set_module(py::module_ m) {
    g_module = m.ptr();
    Py_INCREF(g_module);
}

py::object module_attr(const char* name) { return py::handle(g_module).attr(name); }

}  // namespace defectmark

PYBIND11_MODULE(defectmark, m) {
    common::import_from(m, ".handlerbase", {"HandlerBase"});
    common::import_from(m, "util.textutil", {"StringMgr"});
    common::import_from(m, "util.digestkit.digester", {"Digester"});
    m.attr("NO_ISSUE_HASH") = 0;
    m.attr("NORMAL_ISSUE_HASH") = 1;
    m.attr("CCN_ISSUE_HASH") = 2;
    m.attr("CMS_ISSUE_HASH") = 3;
    defectmark::set_module(m);
    defectmark::add_job(m);
    defectmark::add_handler(m);
}
