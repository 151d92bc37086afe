// TaskRunner: one analysis task from its request file through the host's task machinery to a response.
#include "../../common/put_back.hpp"
#include "../../common/pyclass.hpp"
#include "../../common/pyops.hpp"
#include "../../common/text.hpp"
#include "jobpilot.hpp"

namespace jobpilot {
namespace {

// Bound once by bind. The host() lookups and the TaskError raise both go through it.
common::ModuleContext g_context;
common::HostError g_task_error;

// The message raised with TaskError and E_NODE_FILE_SERVER when the request's task_params lack
// project_id.
const char* const kMissingProjectId =
    "任务参数缺少 project_id 字段,可能是由于文件服务器不稳定,导致获取到的 task_params 为空.";

// Read from the module at each call rather than cached, so a name rebound after import is the one
// used.
py::object host(const char* name) { return module().attr(name); }

// The task's tool counts as custom when the host has no module for it.
py::list custom_tools_of(py::handle task_name) {
    // The list is empty when tool.<task_name> imports, and holds only task_name when the import
    // raises ModuleNotFoundError. Any other import error is re-raised. For example, "foo" with no
    // tool.foo gives ["foo"]. Importing runs the tool module's top-level code.
    py::list custom_tools;
    try {
        py::module_::import("builtins").attr("__import__")(common::py_add(py::str("tool."), task_name));
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_ModuleNotFoundError)) throw;
        custom_tools.append(task_name);
    }
    return custom_tools;
}

py::object read_request(py::handle request_file) {
    // Opened in text mode with the platform's default encoding. The second callback closes the
    // file after json.load, whether the load returns or raises.
    py::object file = py::module_::import("builtins").attr("open")(request_file, "r");
    return common::with_put_back(g_context, common::Scrub(), [&] { return host("json").attr("load")(file); },
                                 [&] { file.attr("close")(); });
}

void report(py::handle task_params, const char* progress) {
    // A new Reporter is made for each report. progress names an attribute of InfoType, such as
    // "TaskStart".
    host("Reporter")(task_params).attr("update_task_progress")(host("InfoType").attr(progress));
}

bool not_local(py::handle task_params) {
    // Indexes task_scene directly, so params without that key raise KeyError.
    return common::py_ne(task_params[py::str("task_scene")], host("TaskScene").attr("LOCAL"));
}

py::object tool_loader(py::handle tool_names, py::handle task_list, py::handle custom_tools, bool include_common) {
    return host("ToolLoader")(py::arg("tool_names") = tool_names, py::arg("task_list") = task_list,
                              py::arg("custom_tools") = custom_tools, py::arg("include_common") = include_common);
}

// Both paths are resolved with realpath here, so the directory changes in run_task do not alter
// them.
void init(py::object self, py::object request_file, py::object response_file) {
    py::object path = host("os").attr("path");
    self.attr("_request_file") = path.attr("realpath")(request_file);
    self.attr("_response_file") = path.attr("realpath")(response_file);
}

py::object run_task(py::object self) {
    // The request is read before any chdir, using the absolute path stored at construction.
    py::object fields = read_request(self.attr("_request_file"));
    py::object task_request = host("TaskRequest")(fields);

    py::object execute_processes = task_request.attr("execute_processes");
    py::object task_display_name = host("ToolDisplay").attr("get_tool_display_name")(task_request);
    host("LogPrinter").attr("info")(common::concat_text(
        {py::str("start to run task: "), task_display_name, py::str(", execute_processes: "), execute_processes}));

    py::object task_name = task_request.attr("task_name");
    py::object task_dir = task_request.attr("task_dir");
    // WORK_DIR may be relative: it is tested, made and entered from inside the task directory, and the
    // process stays there.
    py::object os = host("os");
    // The order matters: WORK_DIR is tested, made and entered relative to task_dir. os.mkdir makes
    // only the last path component.
    os.attr("chdir")(task_dir);
    if (!common::truthy(os.attr("path").attr("exists")(host("settings").attr("WORK_DIR"))))
        os.attr("mkdir")(host("settings").attr("WORK_DIR"));
    os.attr("chdir")(host("settings").attr("WORK_DIR"));

    py::object task_params = task_request.attr("task_params");
    // The check runs on the request's raw task_params, before prepare_params replaces them.
    if (!common::py_in(py::str("project_id"), task_params)) {
        py::dict kwargs;
        kwargs["code"] = host("E_NODE_FILE_SERVER");
        kwargs["msg"] = py::str(kMissingProjectId);
        g_context.raise_kw(g_task_error, kwargs);
    }
    // From here on, the prepared params are the ones reported, checked for the scene, given
    // tool_name and passed to TaskMgr.
    task_params = host("InitParams").attr("prepare_params")(task_request);
    report(task_params, "TaskStart");
    if (not_local(task_params)) host("ToolConfigLoader")().attr("load_tool_config")();
    // Set on the prepared params, so it overrides any tool_name that prepare_params put there.
    task_params[py::str("tool_name")] = task_name;

    py::list custom_tools = custom_tools_of(task_name);
    py::object config = host("ConfigUtil");
    py::object task_list = config.attr("generate_task_list")(task_params);
    py::list tool_names;
    // task_name is used when the new tool library config applies or tool.<task_name> imported.
    // Otherwise "customtool" is used. For example, "foo" with no tool.foo and the new config off
    // gives ["customtool"].
    if (common::truthy(config.attr("use_new_tool_lib_config")(task_params)) ||
        !common::py_in(task_name, custom_tools))
        tool_names.append(task_name);
    else
        tool_names.append(py::str("customtool"));

    if (not_local(task_params)) {
        report(task_params, "LoadTool");
        host("LogPrinter").attr("info")(py::str("Initing other tools ..."));
        // Only tasks that are not LOCAL load tools, with common tools left out and printing off.
        // The environment setup below runs for every scene, with common tools included.
        tool_loader(tool_names, task_list, custom_tools, false).attr("git_load_tools")(py::arg("print_enable") = false);
    }
    tool_loader(tool_names, task_list, custom_tools, true).attr("set_tool_env")();

    py::object task_mgr = host("TaskMgr")(task_name, execute_processes, task_dir, task_params);
    // taskrunner runs the task's processes, and its return value becomes the response's result
    // unless replaced below.
    py::object task_data = task_mgr.attr("taskrunner")();
    py::object tool_version = task_mgr.attr("get_tool_version")();

    // Only when a datahandle step ran, the tool reports IToolModel's version, and this is not a
    // quick scan is the result replaced by a message naming that version.
    if (common::py_in(py::str("datahandle"), execute_processes) &&
        common::py_eq(tool_version, host("IToolModel").attr("version")) &&
        !common::truthy(host("QuickScan").attr("is_quick_scan")()))
        task_data = common::py_format("tool version is %s, scan result is stored in issuedir.zip",
                                      py::make_tuple(tool_version));

    // The status is always OK and the message always "succeed". Failures reach the caller as
    // exceptions instead.
    return host("TaskResponse")(py::arg("task_version") = tool_version, py::arg("status") = host("OK"),
                                py::arg("result") = task_data, py::arg("message") = py::str("succeed"));
}

}  // namespace

const common::ModuleContext& context() { return g_context; }
py::module_ module() { return g_context.module(); }

void bind(py::module_ m) {
    // The context is bound under the module's own __name__.
    g_context.bind(m, py::str(m.attr("__name__")).cast<std::string>().c_str());
    // Resolved after the bind, since the error kind is looked up through the bound module.
    g_task_error = g_context.error_kind("TaskError");
}

void make_task_runner_class(py::module_ m) {
    common::PyClassBuilder cls(m, "TaskRunner", py::module_::import("builtins").attr("object"),
                               "Runs one analysis task from its request file through the host's task machinery.");
    cls.method("__init__", &init, py::arg("request_file"), py::arg("response_file"),
               "A runner for the request file; both paths are made absolute against the current directory now.\n"
               "\n"
               "Nothing is opened or created until run_task().")
        .method("run_task", &run_task,
                "Runs the task of the request file (JSON for the host's TaskRequest); returns its TaskResponse.\n"
                "\n"
                "Changes the process's current directory to the request's task_dir, then to the host setting\n"
                "WORK_DIR (made when missing), and leaves it there. Loads the tool's configuration and\n"
                "environment and runs the host's TaskMgr. Raises TaskError (E_NODE_FILE_SERVER) when the\n"
                "task parameters lack project_id; every other failure of the host calls reaches the caller\n"
                "as raised.");
    // The class is only usable on the module once finish has run.
    cls.finish();
}

}  // namespace jobpilot
