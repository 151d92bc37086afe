"""Stand-in of the host's `task.taskmgr.TaskMgr`, recorded."""
from util.calltrace import record


class TaskMgr:
    task_data = {"issues": [], "status": "analyzed"}  # what taskrunner() answers
    tool_version = "2.0"                               # what get_tool_version() answers

    def __init__(self, task_name, execute_processes, task_dir, task_params):
        record("TaskMgr", task_name, execute_processes, task_dir, task_params)

    def taskrunner(self):
        record("TaskMgr.taskrunner")
        return type(self).task_data

    def get_tool_version(self):
        record("TaskMgr.get_tool_version")
        return type(self).tool_version
