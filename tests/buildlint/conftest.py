"""Real gcc and clang build logs of small C files with warnings, made once per session."""
import os
import pty
import select
import subprocess
import time

import pytest

from tests.support.log_recorder import install_log_printer
from tests.support.tools import require_tools

SOURCES = {
    "warn.c": """\
#include <stdio.h>

int main(int argc, char **argv) {
    int unused = 3;
    unsigned int n = 2;
    if (argc < n)
        printf("%s\\n", argv[0]);
    return 0;
}
""",
    "lib/shift.c": """\
int shift(int x) {
    int y;
    return x << 40;
}
""",
}

SUCCESS = "** BUILD SUCCEEDED **\n"


def through_terminal(cmd, cwd, env, limit=60):
    """What cmd writes to a terminal (a pseudo-terminal on its standard output and error), with the
    terminal's own CR LF line ends read back as LF. No window size: nothing is wrapped to a width."""
    master, slave = pty.openpty()
    try:
        proc = subprocess.Popen(cmd, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=slave, stderr=slave)
    finally:
        os.close(slave)
    out, deadline = bytearray(), time.monotonic() + limit
    try:
        while True:
            ready, _, _ = select.select([master], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                proc.kill()
                raise TimeoutError("%s wrote for more than %s s" % (cmd, limit))
            try:
                chunk = os.read(master, 65536)
            except OSError:   # EIO: every writer closed the terminal
                break
            if not chunk:
                break
            out += chunk
    finally:
        os.close(master)
        proc.wait(timeout=limit)
    return out.decode().replace("\r\n", "\n")


# The terminal runs' environment: a terminal that takes colour, the compilers' own colours, no width
# and no say on links but where a log asks for them.
TERMINAL_ENV = {k: v for k, v in os.environ.items()
                if k not in ("GCC_COLORS", "GCC_URLS", "TERM_URLS", "COLORTERM", "COLUMNS", "NO_COLOR")}
TERMINAL_ENV["TERM"] = "xterm"


class BuildLogs:
    """source_dir with the C files; logs: {name: text} of real compiler output (run in source_dir,
    so the files are named relative to it): "gcc", "clang", each also "-wrapped" (narrow messages),
    and each of the four also "-colour" (colour forced, as build tools and CI force it). Written to a
    terminal with default flags, as under `script` or `docker run -t`: "gcc-terminal" and
    "clang-terminal" (colour); gcc's terminal links around option names (gcc 12 puts them there where
    GCC_URLS or TERM_URLS asks, or with -fdiagnostics-urls=always; clang 14 has none) in BEL and ST
    (ESC "\\") forms: "gcc-terminal-links", "gcc-terminal-links-st" (with colour) and "gcc-links",
    "gcc-links-st" (to a pipe, links alone)."""

    def __init__(self, root):
        self.source_dir = root / "src"
        for name, text in SOURCES.items():
            path = self.source_dir / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        self.logs = {}
        for cc in ("gcc", "clang"):
            for wrap in (False, True):
                for colour in (False, True):
                    cmd = [cc, "-Wall", "-Wextra", "-fsyntax-only"]
                    if wrap:
                        cmd.append("-fmessage-length=60")
                    if colour:
                        cmd.append("-fdiagnostics-color=always")
                    self.logs[cc + ("-wrapped" if wrap else "") + ("-colour" if colour else "")] = self.build(cmd)
            self.logs[cc + "-terminal"] = self.build([cc, "-Wall", "-Wextra", "-fsyntax-only"], terminal=True)
        for name, urls in (("-links", "bel"), ("-links-st", "st")):
            cmd = ["gcc", "-Wall", "-Wextra", "-fsyntax-only"]
            self.logs["gcc-terminal" + name] = self.build(cmd, terminal=True, GCC_URLS=urls)
            self.logs["gcc" + name] = self.build(cmd + ["-fdiagnostics-urls=always"], GCC_URLS=urls)

    def build(self, cmd, terminal=False, **env):
        out = []
        for name in SOURCES:
            if terminal:
                out.append(through_terminal(cmd + [name], self.source_dir, {**TERMINAL_ENV, **env}))
            else:
                run = subprocess.run(cmd + [name], cwd=self.source_dir, capture_output=True, text=True,
                                     env={**os.environ, **env})
                out.append(run.stderr)
        return "".join(out)


@pytest.fixture(scope="session")
def build_logs(tmp_path_factory):
    require_tools("gcc", "clang")
    return BuildLogs(tmp_path_factory.mktemp("buildlogs"))


@pytest.fixture
def buildlint():
    from tool.util import buildlint
    return buildlint


@pytest.fixture
def log_printer(buildlint, monkeypatch):
    return install_log_printer(monkeypatch, buildlint)
