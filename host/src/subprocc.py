"""Stand-in of the host's process runner `SubProcController`.

Test and demo equipment only: a real host brings its own module. It is also the
floor the benchmarks divide by, so it stays lean: both pipes are read in big
chunks by one selector loop on the caller's thread, and the line callbacks run
right there, one at a time.

Lines are cut at "\\n", "\\r\\n" and a lone "\\r" (the universal-newline rule), so
each carriage-return progress update of git arrives as a line of its own.
Bytes are decoded as UTF-8 with "surrogateescape": undecodable bytes come out
as lone surrogates and encode back to the very same bytes.
"""
import contextlib
import os
import re
import selectors
import signal
import subprocess
import sys
import time

_CHUNK = 1 << 16
_DECODE = ("utf-8", "surrogateescape")


class SubProcTimeoutError(Exception):
    """The command wrote no output line for longer than its stall limit and was killed."""


class SubProcController:
    """Runs one shell command line and hands its output lines to the callbacks.

    The command starts when wait() is called, so a runner that is never waited on
    leaves no child behind.
    """

    def __init__(self, cmd, cwd=None, env=None, stdout_line_callback=None,
                 stderr_line_callback=None, stderr_line_buffer=None, stdout_line_timeout=None,
                 stdout_filepath=None, stderr_filepath=None, print_enable=False,
                 universal_newlines=True, filter_keywords=None, **ignored):
        # universal_newlines and unknown keywords are accepted for the host's
        # callers; lines are always text.
        self.cmd = cmd
        self.cmd_line = " ".join(cmd)
        self.cwd = cwd
        self.env = env
        self.stdout_line_callback = stdout_line_callback
        self.stderr_line_callback = stderr_line_callback
        self.stderr_line_buffer = stderr_line_buffer
        self.stdout_line_timeout = stdout_line_timeout
        self.stdout_filepath = stdout_filepath
        self.stderr_filepath = stderr_filepath
        self.print_enable = print_enable
        self.filter_keywords = filter_keywords
        self.returncode = None

    def wait(self):
        """Run the command to its end, deliver every line, return the exit status."""
        if self.returncode is not None:
            return self.returncode
        scrub = _scrubber(self.filter_keywords)
        with contextlib.ExitStack() as stack:
            logs = {}
            for path in (self.stdout_filepath, self.stderr_filepath):
                if path is not None and path not in logs:  # one handle keeps a shared file in order
                    logs[path] = stack.enter_context(
                        open(path, "a", encoding="utf-8", errors="surrogateescape"))
            shown_cmd = scrub(self.cmd_line)
            for log in logs.values():
                log.write("[cmd] %s\n" % shown_cmd)
            if self.print_enable:
                _show(shown_cmd)
            out = _Stream(_emitter(self.stdout_line_callback, (), logs.get(self.stdout_filepath),
                                   self.print_enable, scrub))
            err = _Stream(_emitter(self.stderr_line_callback, (self.stderr_line_buffer,),
                                   logs.get(self.stderr_filepath), self.print_enable, scrub))
            # Own session and process group: a stall or a failing callback kills
            # the whole tree. Commands run unattended, so stdin is empty.
            proc = subprocess.Popen(["/bin/sh", "-c", self.cmd_line], cwd=self.cwd, env=self.env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, start_new_session=True)
            try:
                self.returncode = self._pump(proc, out, err, shown_cmd)
            except BaseException:
                _kill_group(proc)
                raise
            finally:
                proc.stdout.close()
                proc.stderr.close()
                proc.wait()
        return self.returncode

    def _pump(self, proc, out, err, shown_cmd):
        limit = self.stdout_line_timeout
        last_line = time.monotonic()
        with selectors.DefaultSelector() as sel:
            sel.register(proc.stdout, selectors.EVENT_READ, out)
            sel.register(proc.stderr, selectors.EVENT_READ, err)
            while sel.get_map():
                timeout = None
                if limit is not None:
                    timeout = last_line + limit - time.monotonic()
                    if timeout <= 0:
                        raise _stalled(limit, shown_cmd)
                for key, _ in sel.select(timeout):
                    chunk = os.read(key.fd, _CHUNK)
                    if chunk:
                        lines = key.data.feed(chunk)
                    else:
                        sel.unregister(key.fileobj)
                        lines = key.data.flush()
                    if lines:
                        last_line = time.monotonic()
                        key.data.emit(lines)
        # Both pipes are closed; a process that lives on silently still counts as stalled.
        remaining = None if limit is None else max(0.0, last_line + limit - time.monotonic())
        try:
            return proc.wait(remaining)
        except subprocess.TimeoutExpired:
            raise _stalled(limit, shown_cmd) from None


class _Stream:
    """Cuts one pipe's bytes into lines; keeps an unfinished last line for the next chunk."""

    __slots__ = ("parts", "skip_lf", "emit")

    def __init__(self, emit):
        self.parts = []       # pieces of a line whose terminator has not arrived yet
        self.skip_lf = False  # the last chunk ended in "\r": a leading "\n" belongs to it
        self.emit = emit

    def feed(self, chunk):
        if self.skip_lf:
            self.skip_lf = False
            if chunk[:1] == b"\n":
                chunk = chunk[1:]
        if b"\n" not in chunk and b"\r" not in chunk:
            if chunk:
                self.parts.append(chunk)
            return []
        if self.parts:
            self.parts.append(chunk)
            chunk = b"".join(self.parts)
            self.parts = []
        lines = chunk.splitlines()
        end = chunk[-1:]
        if end == b"\r":
            self.skip_lf = True
        elif end != b"\n":
            self.parts.append(lines.pop())
        return lines

    def flush(self):
        lines = [b"".join(self.parts)] if self.parts else []
        self.parts = []
        return lines


def _emitter(callback, args, log, show, scrub):
    """The per-stream line sink: log and show the scrubbed line, hand the raw one to the callback."""
    if log is None and not show:
        if callback is None:
            return lambda raw_lines: None

        def emit(raw_lines):
            for raw in raw_lines:
                callback(raw.decode(*_DECODE), *args)
        return emit

    def emit(raw_lines):
        for raw in raw_lines:
            line = raw.decode(*_DECODE)
            text = scrub(line)
            if log is not None:
                log.write(text + "\n")
            if show:
                _show(text)
            if callback is not None:
                callback(line, *args)
    return emit


def _scrubber(filter_keywords):
    """The text filter for everything shown or written: every entry with a key applied in turn."""
    rules = [(re.compile(key), repl) for key, repl in (filter_keywords or {}).items()
             if key is not None]
    if not rules:
        return lambda text: text

    def scrub(text):
        for pattern, repl in rules:
            text = pattern.sub(repl, text)
        return text
    return scrub


def _show(text):
    try:
        print(text)
    except UnicodeEncodeError:  # a lone surrogate or a console that cannot show the text
        encoding = getattr(sys.stdout, "encoding", None) or "utf-8"
        print(text.encode(encoding, "backslashreplace").decode(encoding))


def _stalled(limit, shown_cmd):
    return SubProcTimeoutError("no output line for %s seconds, killed: %s" % (limit, shown_cmd))


def _kill_group(proc):
    # The child is not reaped yet, so its pid still names its own process group.
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
