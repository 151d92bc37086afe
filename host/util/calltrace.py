"""Recording shared by the task-side stand-ins (tests and demo only).

Every stand-in call the task runner makes is appended to CALLS, in order, so a test or the demo
can read the exact sequence. A dict argument is also kept as a copy of what it held at call time.
"""

CALLS = []


class Call:
    __slots__ = ("name", "args", "kwargs", "snapshot")

    def __init__(self, name, args, kwargs):
        self.name = name
        self.args = args
        self.kwargs = kwargs
        self.snapshot = tuple(dict(a) if isinstance(a, dict) else a for a in args)

    def __repr__(self):
        return "Call(%r, %r, %r)" % (self.name, self.args, self.kwargs)


def record(name, *args, **kwargs):
    CALLS.append(Call(name, args, kwargs))


def names():
    return [call.name for call in CALLS]


def find(name):
    """The calls of that name, in order."""
    return [call for call in CALLS if call.name == name]


def reset():
    del CALLS[:]
