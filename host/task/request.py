"""Stand-in of the host's `task.request.TaskRequest`: the request document's fields, each read recorded."""
from util.calltrace import record


class TaskRequest:
    def __init__(self, fields):
        record("TaskRequest", fields)
        self.fields = fields

    def _field(self, name):
        record("TaskRequest." + name)
        return self.fields.get(name)

    execute_processes = property(lambda self: self._field("execute_processes"))
    task_name = property(lambda self: self._field("task_name"))
    task_dir = property(lambda self: self._field("task_dir"))
    task_params = property(lambda self: self._field("task_params"))
