"""Stand-in of the host's `util.tooldisplay.ToolDisplay`."""
from util.calltrace import record


class ToolDisplay:
    @classmethod
    def get_tool_display_name(cls, task_request):
        record("ToolDisplay.get_tool_display_name", task_request)
        return str(task_request.fields.get("task_name")).upper()
