// Module body of task.jobpilot: the standard-library names, the host's task machinery and TaskRunner.
#include "../../common/host_import.hpp"
#include "jobpilot.hpp"

PYBIND11_MODULE(jobpilot, m) {
    m.doc() = "One analysis task from its request file to a response: TaskRunner.";
    // TaskRunner looks these names up on the module at each call, so rebinding one here or from a
    // test changes what it calls.
    common::import_modules(m, {"os", "json"});
    common::import_from(m, "node.app", {"settings"});
    common::import_from(m, "node.quicktask.quickscan", {"QuickScan"});
    common::import_from(m, "node.toolloader.loadtool", {"ConfigUtil", "ToolConfigLoader", "ToolLoader"});
    common::import_from(m, "task.taskmgr", {"TaskMgr"});
    common::import_from(m, "task.response", {"TaskResponse"});
    common::import_from(m, "task.request", {"TaskRequest"});
    common::import_from(m, "task.initparams", {"InitParams"});
    common::import_from(m, "task.toolmodel", {"IToolModel"});
    common::import_from(m, "util.errcode", {"E_NODE_FILE_SERVER", "OK"});
    common::import_from(m, "util.reporter", {"Reporter", "InfoType"});
    // TaskError must be on the module before bind runs below, because bind resolves it as the
    // module's error kind.
    common::import_from(m, "util.exceptions", {"TaskError"});
    common::import_from(m, "util.tooldisplay", {"ToolDisplay"});
    common::import_from(m, "util.logutil", {"LogPrinter"});
    common::import_from(m, "util.taskscene", {"TaskScene"});
    common::import_from(m, "util.envset", {"EnvSet"});
    // Binds the context first: the class built next reaches every host name through it.
    jobpilot::bind(m);
    jobpilot::make_task_runner_class(m);
}
