"""TaskRunner: the order of host calls, the custom-tool probe, the response, the work directory."""
import json
import os
import subprocess
import sys

import pytest

from node.app import settings
from node.quicktask.quickscan import QuickScan
from node.toolloader.loadtool import ConfigUtil
from task import jobpilot
from task.initparams import InitParams
from task.taskmgr import TaskMgr
from util.errcode import E_NODE_FILE_SERVER, OK
from util.exceptions import TaskError
from util.reporter import InfoType

MISSING_PROJECT_ID = "任务参数缺少 project_id 字段,可能是由于文件服务器不稳定,导致获取到的 task_params 为空."

HEAD = ["TaskRequest", "TaskRequest.execute_processes", "ToolDisplay.get_tool_display_name", "LogPrinter.info",
        "TaskRequest.task_name", "TaskRequest.task_dir", "TaskRequest.task_params", "InitParams.prepare_params",
        "Reporter", "Reporter.update_task_progress"]
TAIL = ["ToolLoader", "ToolLoader.set_tool_env", "TaskMgr", "TaskMgr.taskrunner", "TaskMgr.get_tool_version",
        "QuickScan.is_quick_scan", "TaskResponse"]
PROBE_AND_CONFIG = ["import tool.lint", "ConfigUtil.generate_task_list", "ConfigUtil.use_new_tool_lib_config"]


def test_remote_scene_call_order(run, trace, tools, task_dir):
    tools.add("lint")
    response = run()
    assert trace.names() == (HEAD + ["ToolConfigLoader", "ToolConfigLoader.load_tool_config"] + PROBE_AND_CONFIG +
                             ["Reporter", "Reporter.update_task_progress", "LogPrinter.info", "ToolLoader",
                              "ToolLoader.git_load_tools"] + TAIL)
    logs = [c.args[0] for c in trace.find("LogPrinter.info")]
    assert logs == ["start to run task: LINT, execute_processes: ['analyze', 'datahandle']", "Initing other tools ..."]
    assert [c.args for c in trace.find("Reporter.update_task_progress")] == [(InfoType.TaskStart,), (InfoType.LoadTool,)]
    loaders = trace.find("ToolLoader")
    common = dict(tool_names=["lint"], task_list=trace.find("ToolLoader")[0].kwargs["task_list"], custom_tools=[])
    assert [c.kwargs for c in loaders] == [dict(common, include_common=False), dict(common, include_common=True)]
    assert loaders[0].kwargs["task_list"] == [{"tool_name": "lint", "step": "analyze"}]
    assert trace.find("ToolLoader.git_load_tools")[0].kwargs == {"print_enable": False}
    mgr = trace.find("TaskMgr")[0]
    assert mgr.args[:3] == ("lint", ["analyze", "datahandle"], str(task_dir))
    assert os.getcwd() == str(task_dir / "workdir")
    assert response.status == OK and response.message == "succeed"


def test_local_scene_call_order(run, trace, tools):
    tools.add("lint")
    run(task_params={"project_id": 7, "task_scene": "local"})
    assert trace.names() == HEAD + PROBE_AND_CONFIG + TAIL
    assert len(trace.find("LogPrinter.info")) == 1


def test_one_prepared_map_gets_the_tool_name_after_the_start_report(run, trace, tools):
    tools.add("lint")
    run()
    prepared = trace.find("InitParams.prepare_params")
    takers = [c for c in trace.CALLS if c.name in ("Reporter", "ConfigUtil.generate_task_list",
                                                   "ConfigUtil.use_new_tool_lib_config")]
    takers.append(trace.find("TaskMgr")[0])
    maps = {id(c.args[-1]) for c in takers}
    assert len(maps) == 1 and prepared
    start_report, *later = takers
    assert "tool_name" not in start_report.snapshot[0]
    assert all(c.snapshot[-1]["tool_name"] == "lint" for c in later)
    assert trace.CALLS[-1].name == "TaskResponse"


@pytest.mark.parametrize("body, new_lib, custom_tools, tool_names", [
    ("pass", False, [], ["lint"]),
    (None, False, ["lint"], ["customtool"]),
    (None, True, ["lint"], ["lint"]),
    ("import no_such_module_of_the_tool", False, ["lint"], ["customtool"]),
], ids=["built-in", "custom", "custom-new-lib", "tool-imports-missing-module"])
def test_custom_tool_probe(run, trace, tools, monkeypatch, body, new_lib, custom_tools, tool_names):
    if body is not None:
        tools.add("lint", body)
    monkeypatch.setattr(ConfigUtil, "new_tool_lib", new_lib)
    run()
    for loader in trace.find("ToolLoader"):
        assert loader.kwargs["custom_tools"] == custom_tools and loader.kwargs["tool_names"] == tool_names


def test_tool_package_missing_makes_every_tool_custom(run, trace, monkeypatch):
    monkeypatch.setitem(sys.modules, "tool", None)
    run()
    assert trace.find("ToolLoader")[0].kwargs["tool_names"] == ["customtool"]


def test_tool_module_whose_body_raises_ends_the_run(run, trace, tools, task_dir):
    tools.add("lint", "raise RuntimeError('tool body broke')")
    with pytest.raises(RuntimeError, match="tool body broke"):
        run()
    assert trace.names()[-1] == "import tool.lint"
    assert os.getcwd() == str(task_dir / "workdir")


@pytest.mark.parametrize("params", [{}, {"projectid": 1}])
def test_missing_project_id(run, trace, task_dir, params):
    with pytest.raises(TaskError) as info:
        run(task_params=params)
    assert info.value.code == E_NODE_FILE_SERVER and info.value.msg == MISSING_PROJECT_ID
    assert trace.names() == HEAD[:7]
    assert os.getcwd() == str(task_dir / "workdir")


@pytest.mark.parametrize("value", [None, ""])
def test_empty_project_id_passes(run, trace, value):
    assert run(task_params={"project_id": value}).message == "succeed"


class VersionProbe:
    """IToolModel whose version read is recorded."""

    def __init__(self, trace, version):
        self._trace, self._version = trace, version

    @property
    def version(self):
        self._trace.record("IToolModel.version")
        return self._version


@pytest.mark.parametrize("processes, model_version, quick, fixed, consulted", [
    (["analyze", "datahandle"], "2.0", False, True, ["IToolModel.version", "QuickScan.is_quick_scan"]),
    (["datahandle"], "2.0", True, False, ["IToolModel.version", "QuickScan.is_quick_scan"]),
    (["datahandle"], "1.0", False, False, ["IToolModel.version"]),
    (["analyze"], "2.0", False, False, []),
], ids=["datahandle", "quick-scan", "other-version", "no-datahandle"])
def test_response(run, trace, monkeypatch, processes, model_version, quick, fixed, consulted):
    data = {"issues": [1, 2]}
    monkeypatch.setattr(TaskMgr, "task_data", data)
    monkeypatch.setattr(TaskMgr, "tool_version", "2.0")
    monkeypatch.setattr(QuickScan, "quick", quick)
    monkeypatch.setattr(jobpilot, "IToolModel", VersionProbe(trace, model_version))
    response = run(execute_processes=processes)
    assert [n for n in trace.names() if n in ("IToolModel.version", "QuickScan.is_quick_scan")] == consulted
    expected = "tool version is 2.0, scan result is stored in issuedir.zip" if fixed else data
    assert response.result == expected
    assert trace.CALLS[-1].kwargs == {"task_version": "2.0", "status": OK, "result": expected, "message": "succeed"}
    assert list(trace.CALLS[-1].kwargs) == ["task_version", "status", "result", "message"]


def test_tuple_version_fills_the_text_whole(run, trace, monkeypatch):
    monkeypatch.setattr(TaskMgr, "tool_version", (2, 0))
    monkeypatch.setattr(jobpilot, "IToolModel", VersionProbe(trace, (2, 0)))
    assert run().result == "tool version is (2, 0), scan result is stored in issuedir.zip"


def test_relative_work_dir_is_made_and_entered_in_the_task_dir(run, task_dir, monkeypatch):
    monkeypatch.setattr(settings, "WORK_DIR", "scratch")
    assert not (task_dir / "scratch").exists()
    run()
    assert os.getcwd() == str(task_dir / "scratch")


def test_existing_work_dir_is_entered_as_it_is(run, tmp_path, monkeypatch):
    work = tmp_path / "work"
    work.mkdir()
    (work / "kept.txt").write_text("x")
    monkeypatch.setattr(settings, "WORK_DIR", str(work))
    run()
    assert os.getcwd() == str(work) and (work / "kept.txt").exists()


def test_work_dir_without_parent_fails_in_the_task_dir(run, task_dir, tmp_path, monkeypatch):
    monkeypatch.setattr(settings, "WORK_DIR", str(tmp_path / "no" / "work"))
    with pytest.raises(FileNotFoundError):
        run()
    assert os.getcwd() == str(task_dir)


def test_missing_task_dir(run, trace, tmp_path):
    start = os.getcwd()
    with pytest.raises(FileNotFoundError):
        run(task_dir=str(tmp_path / "gone"))
    assert os.getcwd() == start


def test_request_file_read_at_each_run_from_its_resolved_path(request_file, trace, tmp_path, monkeypatch):
    path = request_file()
    monkeypatch.chdir(path.parent)
    runner = jobpilot.TaskRunner(request_file="request.json", response_file="out/response.json")
    assert runner._request_file == str(path) and runner._response_file == str(path.parent / "out" / "response.json")
    runner.run_task()
    runner.run_task()  # now in the work directory: the path was made absolute at construction
    assert trace.names().count("TaskResponse") == 2
    assert not (path.parent / "out").exists()


def test_missing_or_broken_request_file(tmp_path, trace):
    start = os.getcwd()
    runner = jobpilot.TaskRunner(str(tmp_path / "nope.json"), str(tmp_path / "r.json"))
    with pytest.raises(FileNotFoundError):
        runner.run_task()
    (tmp_path / "bad.json").write_text("{not json")
    with pytest.raises(json.JSONDecodeError):
        jobpilot.TaskRunner(str(tmp_path / "bad.json"), "r.json").run_task()
    assert trace.names() == [] and os.getcwd() == start


def test_prepared_map_without_scene_raises_key_error(run, trace, monkeypatch):
    monkeypatch.setattr(InitParams, "prepare_params", classmethod(lambda cls, request: {"project_id": 7}))
    with pytest.raises(KeyError, match="task_scene"):
        run()
    assert trace.names()[-1] == "Reporter.update_task_progress"


@pytest.mark.parametrize("module, blocked, stub", [
    ("task.jobpilot", "util.envset", False),
    ("task.jobpilot", "util.envset", True),
    ("task.jobpilot", "node.toolloader.loadtool", False),
    ("util.forkpoint", "util.subprocc", False),
    ("util.forkpoint", "util.exceptions", True),
])
def test_missing_host_module_or_name_fails_the_import(module, blocked, stub):
    stage = next(p for p in sys.path if os.path.isdir(os.path.join(p, "task")) and
                 os.path.isdir(os.path.join(p, "node")))
    block = ("types.ModuleType(%r)" % blocked) if stub else "None"
    code = ("import sys, types; sys.path.insert(0, %r); sys.modules[%r] = %s\n"
            "try:\n    import %s\nexcept ImportError as e:\n    print('ImportError', e)\n") % (
                stage, blocked, block, module)
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    assert out.startswith("ImportError")
