"""Fixtures of the line counter: source trees, a handler on a task directory, and a fake cloc for
reports real cloc does not write."""
import json
import os
import stat
import sys

import pytest


@pytest.fixture
def lt():
    from tool.util import linetally
    return linetally


@pytest.fixture
def task_dir(tmp_path):
    path = tmp_path / "task"
    path.mkdir()
    return str(path)


_FAKE = r'''#!%(python)s
import json, os, shutil, sys
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "calls.jsonl"), "a") as f:
    f.write(json.dumps(sys.argv[1:]) + "\n")
out = [a[len("--out="):] for a in sys.argv if a.startswith("--out=")][0]
report = os.path.join(here, "diff.json" if "--diff" in sys.argv else "total.json")
if os.path.exists(report):
    shutil.copyfile(report, out)
'''


class FakeCloc:
    """A `cloc` first on PATH: records its arguments and writes the canned report of its mode
    (diff.json with --diff, else total.json) to its --out= path, or nothing when there is none."""

    def __init__(self, bin_dir):
        self.bin_dir = bin_dir

    def report(self, name, content):
        data = content if isinstance(content, bytes) else (
            content if isinstance(content, str) else json.dumps(content)).encode("utf-8")
        with open(os.path.join(self.bin_dir, name + ".json"), "wb") as f:
            f.write(data)

    def calls(self):
        path = os.path.join(self.bin_dir, "calls.jsonl")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return [json.loads(line) for line in f]


@pytest.fixture
def fake_cloc(tmp_path, monkeypatch):
    bin_dir = tmp_path / "fakebin"
    bin_dir.mkdir()
    script = bin_dir / "cloc"
    script.write_text(_FAKE % {"python": sys.executable})
    script.chmod(script.stat().st_mode | stat.S_IXUSR)
    monkeypatch.setenv("PATH", "%s%s%s" % (bin_dir, os.pathsep, os.environ.get("PATH", "")))
    return FakeCloc(str(bin_dir))
