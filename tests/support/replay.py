"""Drop-in stand-ins for `SubProcController` that record the commands a module runs.

    runner = ReplayRunner([Reply(stdout=["line"], stderr=["fatal: ..."])])
    monkeypatch.setattr(driver_module, "SubProcController", runner)
    ...
    assert runner.calls[0].line == "git ..."

`ReplayRunner.recording(real_class)` runs the real runner instead and records
the same calls, for checks of the exact commands run against real tools.
`replay_installer` and `install_recording` are the bodies of the `replay` and
`recording` fixtures of each module's tests.
"""


class Reply:
    """Scripted output of one run: stdout lines, stderr lines (texts without terminators),
    the exit status wait() returns, and optionally an exception wait() raises after
    delivering the lines (e.g. a stall)."""

    def __init__(self, stdout=(), stderr=(), returncode=0, raises=None):
        for lines in (stdout, stderr):
            if isinstance(lines, (str, bytes)):
                raise TypeError("Reply takes lists of lines, not one text")
        self.stdout = list(stdout)
        self.stderr = list(stderr)
        self.returncode = returncode
        self.raises = raises


class Call:
    """One construction of the runner: the token list, its joined command line, the keywords."""

    def __init__(self, cmd, kwargs):
        self.cmd = list(cmd)
        self.line = " ".join(cmd)  # as the real runner joins it; non-text tokens fail here too
        self.kwargs = dict(kwargs)

    def __repr__(self):
        return "Call(%r)" % self.line


class _ReplayRun:
    def __init__(self, reply, kwargs, general):
        self._reply = reply
        self._kwargs = kwargs
        self._general = general

    def wait(self):
        # Same delivery as the real runner: raw lines, the stderr buffer as second argument (the
        # general runner's stderr callback gets the line alone).
        kw = self._kwargs
        on_out = kw.get("stdout_line_callback")
        on_err = kw.get("stderr_line_callback")
        if on_out is not None:
            for line in self._reply.stdout:
                on_out(line)
        if on_err is not None:
            buffer = kw.get("stderr_line_buffer")
            for line in self._reply.stderr:
                if self._general:
                    on_err(line)
                else:
                    on_err(line, buffer)
        if self._reply.raises is not None:
            raise self._reply.raises
        return self._reply.returncode


class ReplayRunner:
    """Callable like the runner class; each construction consumes the next Reply
    (none left: empty output). general=True: the shape of util.subprocc's runner,
    whose stderr callback gets the line alone."""

    def __init__(self, replies=(), general=False):
        self.replies = list(replies)
        self.calls = []
        self.general = general

    def __call__(self, cmd, **kwargs):
        self.calls.append(Call(cmd, kwargs))
        reply = self.replies.pop(0) if self.replies else Reply()
        return _ReplayRun(reply, kwargs, self.general)

    @property
    def lines(self):
        """The command lines run so far, in order."""
        return [call.line for call in self.calls]

    @staticmethod
    def recording(real_class):
        return RecordingRunner(real_class)


class RecordingRunner:
    """Callable like the runner class; runs `real_class` and records every call."""

    def __init__(self, real_class):
        self.real_class = real_class
        self.calls = []

    def __call__(self, cmd, **kwargs):
        self.calls.append(Call(cmd, kwargs))
        return self.real_class(cmd, **kwargs)

    lines = ReplayRunner.lines


def replay_installer(monkeypatch, module, general=False):
    """install(*replies): puts a ReplayRunner answering with `replies` in place of
    module.SubProcController for the test, and returns it."""
    def install(*replies):
        runner = ReplayRunner(replies, general=general)
        monkeypatch.setattr(module, "SubProcController", runner)
        return runner
    return install


def install_recording(monkeypatch, module, real_class):
    """Puts `real_class` with every call recorded in place of module.SubProcController."""
    runner = RecordingRunner(real_class)
    monkeypatch.setattr(module, "SubProcController", runner)
    return runner


class MatchRunner(ReplayRunner):
    """Callable like the runner class; each run is answered by the Reply of the first (match, reply)
    rule whose match stands in its command line (a text, or a callable given the line), else with
    empty output."""

    def __init__(self, rules, general=False):
        super().__init__((), general)
        self.rules = list(rules)

    def __call__(self, cmd, **kwargs):
        call = Call(cmd, kwargs)
        self.calls.append(call)
        reply = next((reply for match, reply in self.rules
                      if (match(call.line) if callable(match) else match in call.line)), Reply())
        return _ReplayRun(reply, kwargs, self.general)
