"""Stand-in of the host's `task.response.TaskResponse`."""
from util.calltrace import record


class TaskResponse:
    def __init__(self, task_version=None, status=None, result=None, message=None):
        record("TaskResponse", task_version=task_version, status=status, result=result, message=message)
        self.task_version = task_version
        self.status = status
        self.result = result
        self.message = message

    def __repr__(self):
        return "TaskResponse(task_version=%r, status=%r, result=%r, message=%r)" % (
            self.task_version, self.status, self.result, self.message)
