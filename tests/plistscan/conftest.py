"""Real clang static analyzer reports of small faulty C files, made once per session."""
import os
import subprocess
from pathlib import Path

import pytest

from tests.support.log_recorder import install_log_printer
from tests.support.tools import require_tools

FAULTY_SOURCES = {
    "null.c": """\
int deref(int *p, int flag) {
    if (flag)
        p = 0;
    return *p;
}
""",
    "math.c": """\
int divide(int a) {
    int z = 0;
    if (a > 3)
        return a / z;
    return a;
}

int dead(int x) {
    int y = x * 2;
    y = 3;
    return x;
}
""",
    "memory.c": """\
#include <stdlib.h>
#include "helper.h"

void leak(int n) {
    char *buf = malloc(n);
    if (n > 10)
        return;
    free(buf);
}

void twice(void) {
    char *p = malloc(10);
    release(p);
    free(p);
}
""",
    "helper.h": """\
#include <stdlib.h>
static inline void release(char *p) { free(p); }
""",
    "clean.c": "int ok(void) { return 0; }\n",
}


class ClangReports:
    """source_dir: the C files; reports: {stem: plist path}; log: the analysis log naming them;
    the reports name their files relative to source_dir (clang ran there)."""

    def __init__(self, root):
        self.source_dir = root / "src"
        self.report_dir = root / "reports"
        self.source_dir.mkdir()
        self.report_dir.mkdir()
        for name, text in FAULTY_SOURCES.items():
            (self.source_dir / name).write_text(text)
        self.reports = {}
        lines = []
        for name in sorted(FAULTY_SOURCES):
            if not name.endswith(".c"):
                continue
            report = self.report_dir / (name[:-2] + ".plist")
            # multi-file output: the double free's path runs through helper.h
            cmd = ["clang", "--analyzer-output", "plist-multi-file", "--analyze", name, "-o", str(report)]
            subprocess.run(cmd, cwd=self.source_dir, check=True, capture_output=True)
            self.reports[name[:-2]] = report
            lines.append("[ 10%] " + " ".join(cmd))
        self.log = root / "analyze.log"
        self.log.write_text("\n".join(lines) + "\n")


@pytest.fixture(scope="session")
def clang_reports(tmp_path_factory):
    require_tools("clang")
    return ClangReports(tmp_path_factory.mktemp("clang"))


@pytest.fixture
def plistscan():
    from tool.util import plistscan
    return plistscan


@pytest.fixture
def log_printer(plistscan, monkeypatch):
    return install_log_printer(monkeypatch, plistscan)


@pytest.fixture
def in_source_dir(clang_reports):
    """cwd = the C sources, as when clang wrote the reports (their "files" are relative)."""
    os.chdir(clang_reports.source_dir)
    return Path(clang_reports.source_dir)
