"""Stand-in of the host's `util.exceptions`: the task-level exception kinds."""


class NodeError(Exception):
    """A node-side failure with an error code from `util.errcode`."""

    def __init__(self, code=None, msg=None):
        super().__init__(code, msg)
        self.code = code
        self.msg = msg

    def __str__(self):
        return "[%s] %s" % (self.code, self.msg)


class TaskError(NodeError):
    """A task that cannot go on."""


class CompileTaskError(Exception):
    """A build that did not finish."""

    def __init__(self, msg=None):
        super().__init__(msg)
        self.msg = msg

    def __str__(self):
        return str(self.msg)
