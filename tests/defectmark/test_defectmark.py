"""DefectMark: the hash kind picks the calculator's operation; the tool's environment asks for detail
hashes."""
import copy
import hashlib
import os
import subprocess
import sys

import pytest

from task.basic.datahandler import defectmark
from task.basic.datahandler.defectmark import (
    CCN_ISSUE_HASH, CMS_ISSUE_HASH, NO_ISSUE_HASH, NORMAL_ISSUE_HASH, DefectMark)
from task.basic.datahandler.handlerbase import HandlerBase


def sha1(text):
    return hashlib.sha1(text.encode()).hexdigest()


def test_module_names_and_class():
    assert (NO_ISSUE_HASH, NORMAL_ISSUE_HASH, CCN_ISSUE_HASH, CMS_ISSUE_HASH) == (0, 1, 2, 3)
    assert issubclass(DefectMark, HandlerBase) and type(DefectMark) is type(HandlerBase)
    assert DefectMark.__module__ == "task.basic.datahandler.defectmark"
    assert DefectMark.get_tool_handle_type_name() == "set_issue_hash"
    assert DefectMark(1).get_tool_handle_type_name() == "set_issue_hash"


@pytest.mark.parametrize("kind, params, field, expected", [
    (NORMAL_ISSUE_HASH, {"result": [{"path": "a.c", "issues": [{"checker": "c", "rule": "r", "msg": "m"}]}],
                         "project_id": 2}, lambda p: p["result"][0]["issues"][0]["issue_hash"], sha1("c-r-m-a.c-2")),
    (CCN_ISSUE_HASH, {"result": {"detail": [{"path": "a.c"}]}, "project_id": 2},
     lambda p: p["result"]["detail"][0]["file_hash"], sha1("a.c2")),
    (CMS_ISSUE_HASH, {"result": {"detail": [{"path": "a.c"}]}, "project_id": 2},
     lambda p: p["result"]["detail"][0]["hash"], sha1("a.c-2")),
])
def test_each_kind_fills_the_same_map(kind, params, field, expected):
    handler = DefectMark()
    handler.handle_type = kind
    assert handler.run(params) is params
    assert field(params) == expected


@pytest.mark.parametrize("kind", [NO_ISSUE_HASH, 4, -1, None, "1"])
def test_no_hash_and_unknown_kinds_leave_the_map_untouched(kind):
    params = {"result": [{"path": "a.c", "issues": [{"checker": "c", "rule": "r", "msg": "m"}]}]}
    before = copy.deepcopy(params)
    out = DefectMark(kind).run(params)
    assert params == before
    assert out is (params if kind == NO_ISSUE_HASH else None)


class Spy:
    """Stands in for Digester and StringMgr; records calls."""
    def __init__(self, calls):
        self.calls = calls

    def normal_hash(self, params, add_detail_hash):
        self.calls.append(("normal_hash", add_detail_hash))
        return params


@pytest.fixture
def calls(monkeypatch):
    calls = []
    monkeypatch.setattr(defectmark, "Digester", lambda: Spy(calls))
    real = defectmark.StringMgr

    class Strings:
        @staticmethod
        def str_to_dict(text):
            calls.append(("str_to_dict", text))
            return real.str_to_dict(text)
    monkeypatch.setattr(defectmark, "StringMgr", Strings)
    return calls


@pytest.mark.parametrize("params, flag, parsed", [
    ({"result": [1], "checktool": {"envs": "ISSUE_DETAIL_SPLIT=True"}}, True, True),
    ({"result": [1], "checktool": {"envs": "A=1;ISSUE_DETAIL_SPLIT=True"}}, True, True),
    ({"result": [1], "checktool": {"envs": "ISSUE_DETAIL_SPLIT=true"}}, False, True),
    ({"result": [1], "checktool": {"envs": "ISSUE_DETAIL_SPLIT=True "}}, False, True),
    ({"result": [1], "checktool": {"envs": "ISSUE_DETAIL_SPLIT=1"}}, False, True),
    ({"result": [1], "checktool": {"envs": "OTHER=True"}}, False, True),
    ({"result": [1], "checktool": {"envs": ""}}, False, False),
    ({"result": [1], "checktool": {"envs": None}}, False, False),
    ({"result": [1], "checktool": {}}, False, False),
    ({"result": [1], "checktool": None}, False, False),
    ({"result": [1]}, False, False),
    ({"result": [], "checktool": {"envs": "ISSUE_DETAIL_SPLIT=True"}}, False, False),
    ({"result": None, "checktool": {"envs": "ISSUE_DETAIL_SPLIT=True"}}, False, False),
])
def test_detail_flag(calls, params, flag, parsed):
    assert DefectMark(NORMAL_ISSUE_HASH).run(params) is params
    assert calls[-1] == ("normal_hash", flag) and type(calls[-1][1]) is bool
    assert any(c[0] == "str_to_dict" for c in calls) == parsed


def test_the_split_setting_value_is_compared_exactly(monkeypatch, calls):
    class Strings:
        @staticmethod
        def str_to_dict(text):
            return {"ISSUE_DETAIL_SPLIT": 1}
    monkeypatch.setattr(defectmark, "StringMgr", Strings)
    DefectMark(NORMAL_ISSUE_HASH).run({"result": [1], "checktool": {"envs": "x"}})
    assert calls == [("normal_hash", False)]


def test_errors_propagate():
    with pytest.raises(KeyError, match="result"):
        DefectMark(NORMAL_ISSUE_HASH).run({})
    with pytest.raises(AttributeError):   # "envs" must be a string for the host's parser
        DefectMark(NORMAL_ISSUE_HASH).run({"result": [{"path": "a"}], "checktool": {"envs": 5}})


def test_detail_hashes_through_the_handler(tmp_path):
    (tmp_path / "a.c").write_text("int x;\n")
    issue = {"checker": "c", "rule": "r", "msg": "m", "line": 1}
    params = {"source_dir": str(tmp_path), "result": [{"path": "a.c", "issues": [issue]}],
              "checktool": {"envs": "ISSUE_DETAIL_SPLIT=True"}}
    DefectMark(NORMAL_ISSUE_HASH).run(params)
    assert issue["issuedetail_hash"] == sha1("c-r-m-a.c--%s_1" % sha1("int-x;"))


def test_runs_share_nothing():
    handler = DefectMark(NORMAL_ISSUE_HASH)
    first = {"result": [{"path": "a"}], "project_id": 1}
    second = {"result": [{"path": "a"}], "project_id": 1}
    handler.run(first)
    handler.handle_type = CCN_ISSUE_HASH
    assert handler.run({"result": {"detail": [{"path": "a"}]}}) is not None
    handler.handle_type = NORMAL_ISSUE_HASH
    assert handler.run(second) == first


@pytest.mark.parametrize("missing", ["util.textutil", "task.basic.datahandler.handlerbase", "util.digestkit.digester"])
def test_import_fails_without_a_host_module(missing):
    code = ("import sys; sys.modules[%r] = None\n"
            "try:\n    import task.basic.datahandler.defectmark\n"
            "except ImportError as e:\n    print('ImportError')\n") % missing
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=60)
    assert out.stdout.strip() == "ImportError", out.stderr
