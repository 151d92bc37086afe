"""Real gcc and clang build logs of small C files with warnings, made once per session."""
import subprocess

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


class BuildLogs:
    """source_dir with the C files; logs: {name: text} of real compiler output (run in source_dir,
    so the files are named relative to it): "gcc", "clang", each also "-wrapped" (narrow messages),
    and each of the four also "-colour" (colour forced, as build tools and CI force it)."""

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
                    out = []
                    for name in SOURCES:
                        run = subprocess.run(cmd + [name], cwd=self.source_dir, capture_output=True, text=True)
                        out.append(run.stderr)
                    self.logs[cc + ("-wrapped" if wrap else "") + ("-colour" if colour else "")] = "".join(out)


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
