"""Tools the fixtures run: a missing one fails the test (the CI installs every one)."""
import os
import shlex
import shutil

import pytest


def require_tools(*names):
    for name in names:
        if shutil.which(name) is None:
            pytest.fail("%s is missing: scripts/install-deps.sh installs it" % name)


def wrap_tool(monkeypatch, bin_dir, name, pattern, action):
    """Puts a `name` first on PATH that runs the shell `action` when its arguments, joined by blanks,
    match the shell `case` pattern, and the real tool otherwise: a tool that dies or fails silently at
    one step. The action finds the real tool in "$real"."""
    bin_dir.mkdir(exist_ok=True)
    script = bin_dir / name
    script.write_text('#!/bin/sh\nreal=%s\ncase "$*" in\n  %s) %s ;;\nesac\nexec "$real" "$@"\n'
                      % (shlex.quote(shutil.which(name)), pattern, action))
    script.chmod(0o755)
    monkeypatch.setenv("PATH", "%s:%s" % (bin_dir, os.environ["PATH"]))
