"""Stand-in of the host's `util.taskscene.TaskScene`."""


class TaskScene:
    NORMAL = "normal"
    LOCAL = "local"
