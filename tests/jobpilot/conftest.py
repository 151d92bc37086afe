"""Fixtures of the task runner: request files, tool modules, the recorded host calls."""
import json
import sys

import pytest

import tool
from task import jobpilot
from util import calltrace


class RecordingLogPrinter:
    @classmethod
    def info(cls, text):
        calltrace.record("LogPrinter.info", text)

    @classmethod
    def debug(cls, text):
        calltrace.record("LogPrinter.debug", text)


@pytest.fixture
def trace(monkeypatch):
    """The stand-ins' call record, empty at the start; LogPrinter records into it too."""
    calltrace.reset()
    monkeypatch.setattr(jobpilot, "LogPrinter", RecordingLogPrinter)
    yield calltrace
    calltrace.reset()


@pytest.fixture
def task_dir(tmp_path):
    path = tmp_path / "task"
    path.mkdir()
    return path


@pytest.fixture
def tools(tmp_path, monkeypatch):
    """tools.add(name, body): a module tool.<name> with that body; modules added are forgotten after
    the test."""
    root = tmp_path / "toolmods"
    root.mkdir()
    monkeypatch.setattr(tool, "__path__", list(tool.__path__) + [str(root)])
    added = []

    class Tools:
        @staticmethod
        def add(name, body="pass"):
            (root / (name + ".py")).write_text(
                "from util.calltrace import record\nrecord('import ' + __name__)\n" + body + "\n")
            added.append("tool." + name)

    yield Tools
    for name in added:
        sys.modules.pop(name, None)


@pytest.fixture
def request_file(task_dir, tmp_path):
    """request_file(**fields): writes a request for tool "lint" in task_dir (fields override) and
    returns its path."""
    def write(**fields):
        doc = {"task_name": "lint", "task_dir": str(task_dir), "execute_processes": ["analyze", "datahandle"],
               "task_params": {"project_id": 7}}
        doc.update(fields)
        path = tmp_path / "request.json"
        path.write_text(json.dumps(doc))
        return path
    return write


@pytest.fixture
def run(request_file, trace):
    """run(**fields) -> the response of one run_task() over a fresh request."""
    def go(**fields):
        return jobpilot.TaskRunner(str(request_file(**fields)), "response.json").run_task()
    return go
