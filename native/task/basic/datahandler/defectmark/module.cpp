// Module body of task.basic.datahandler.defectmark: the host's names, the calculator, the hash kinds
// and the handler classes.
#include "../../../../common/host_import.hpp"
#include "defectmark.hpp"

namespace defectmark {
common::ModuleContext& context() {
    static common::ModuleContext ctx;
    return ctx;
}

}  // namespace defectmark

PYBIND11_MODULE(defectmark, m) {
    m.doc() = "The issue-hash data handler DefectMark and its hash kinds.";
    common::import_from(m, ".handlerbase", {"HandlerBase"});
    common::import_from(m, "util.textutil", {"StringMgr"});
    common::import_from(m, "util.digestkit.digester", {"Digester"});
    m.attr("NO_ISSUE_HASH") = 0;
    m.attr("NORMAL_ISSUE_HASH") = 1;
    m.attr("CCN_ISSUE_HASH") = 2;
    m.attr("CMS_ISSUE_HASH") = 3;
    defectmark::context().bind(m, "task.basic.datahandler.defectmark");
    defectmark::add_job(m);
    defectmark::add_handler(m);
}
