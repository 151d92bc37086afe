"""Stand-in of the host's `util.reporter`: progress reports, recorded."""
import enum

from util.calltrace import record


class InfoType(enum.Enum):
    TaskStart = "task_start"
    LoadTool = "load_tool"


class Reporter:
    def __init__(self, task_params):
        record("Reporter", task_params)

    def update_task_progress(self, info_type):
        record("Reporter.update_task_progress", info_type)
