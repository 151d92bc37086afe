"""Stand-in of the host's general process runner `util.subprocc.SubProcController`.

Same runner as the SCM package's, with this module's call shape: the stderr callback
gets only the line, and `shell` is accepted (the command always runs through the shell).
"""
from src import subprocc as _scm

SubProcTimeoutError = _scm.SubProcTimeoutError


class SubProcController(_scm.SubProcController):
    def __init__(self, cmd, cwd=None, env=None, stdout_line_callback=None,
                 stderr_line_callback=None, shell=True, **keywords):
        self.shell = shell
        on_stderr = None
        if stderr_line_callback is not None:
            def on_stderr(line, _buffer):
                stderr_line_callback(line)
        super().__init__(cmd, cwd=cwd, env=env, stdout_line_callback=stdout_line_callback,
                         stderr_line_callback=on_stderr, **keywords)
