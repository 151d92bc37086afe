"""diff_count over real cloc (a fake one for reports it cannot write)."""
import json
import logging
import os
import shutil

import pytest

from tests.linetally.test_totals import FILE_KEYS
from tests.linetally.trees import C_FILE, PY_FILE, write_tree

DIFF_KEYS = FILE_KEYS[7:16]


def diff_record(*counters):
    return dict(zip(DIFF_KEYS, counters))


def deleted(dir_path, code, blank, comment, language):
    return dict(zip(FILE_KEYS, [dir_path, [], [], 0, 0, 0, 0, 0, 0, code, 0, 0, blank, 0, 0, comment,
                                language, "del"]))


@pytest.fixture(scope="module")
def trees(tmp_path_factory):
    # The last tree's name extends the current one's: its keys must not count as current files.
    # (cloc pairs the files of two trees only when their names hold no regex characters.)
    root = tmp_path_factory.mktemp("diff")
    current = write_tree(root / "src tree", {
        "lib/util.c": C_FILE + "int d;\n",       # one line added
        "same.py": PY_FILE,
        "new.py": PY_FILE,                       # only here
    })
    last = write_tree(root / "src tree_last", {
        "lib/util.c": C_FILE,
        "same.py": PY_FILE,
        "lib/gone.c": C_FILE,                    # only here
    })
    return current, last


# diff_count of the two trees above.
TREES_DIFF = {
    "lib/util.c": diff_record(0, 1, 0, 0, 0, 0, 0, 0, 0),
    "same.py": diff_record(0, 0, 0, 0, 0, 0, 0, 0, 0),
    "new.py": diff_record(0, 2, 0, 0, 2, 0, 0, 1, 0),
    "lib/gone.c": deleted("lib", 3, 1, 1, "C"),
}


@pytest.mark.parametrize("current_end, last_end", [("", "/"), ("//", "//")])
def test_diff_count_records(lt, task_dir, trees, caplog, current_end, last_end):
    caplog.set_level(logging.DEBUG, logger="tool.util.linetally")
    current, last = trees
    # cloc drops one trailing "/" of each tree in its keys.
    result = lt.LineTallyHandler(task_dir, incr_scan=True).diff_count(current + current_end, last + last_end)
    assert result == TREES_DIFF
    assert list(result["lib/gone.c"]) == FILE_KEYS
    assert all(list(r) == DIFF_KEYS for k, r in result.items() if k != "lib/gone.c")
    assert os.path.exists(os.path.join(task_dir, "last_cloc_total_result.json"))
    assert [r.getMessage().split(": ")[0] for r in caplog.records] == ["Run cloc tool"]
    float(caplog.records[0].getMessage().split(": ")[1])


def test_identical_trees_give_empty_result_not_stale_report(lt, task_dir, trees):
    current, _ = trees
    stale = {"added": {current + "/x.c": {"code": 1, "blank": 0, "comment": 0}}, "modified": {}, "removed": {}}
    with open(os.path.join(task_dir, "cloc_diff_result.json"), "w") as f:
        json.dump(stale, f)
    # cloc writes no report for identical trees; the last tree is counted all the same.
    assert lt.LineTallyHandler(task_dir).diff_count(current, current) == {}
    assert sorted(os.listdir(task_dir)) == ["last_cloc_total_result.json"]


def counts(code, blank=0, comment=0):
    return {"code": code, "blank": blank, "comment": comment, "nFiles": 0}


def test_crosswise_counters_and_windows_keys(lt, task_dir, fake_cloc):
    key = "D:\\w\\cur\\lib\\util.js"
    fake_cloc.report("diff", json.dumps({
        "added": {key: counts(2, 20, 200), "D:\\w\\old\\lib\\x.js": counts(5, 6, 7)},
        "modified": {key: counts(4, 40, 400)},
        "removed": {key: counts(7, 70, 700)},
    }))
    fake_cloc.report("total", {"header": {}, "D:\\w\\old\\lib\\x.js": {
        "code": 5, "comment": 7, "blank": 6, "language": "JavaScript"}})
    result = lt.LineTallyHandler(task_dir).diff_count("D:\\w\\cur", "D:\\w\\old")
    assert result == {"lib/util.js": diff_record(4, 7, 2, 40, 70, 20, 400, 700, 200),
                      "lib/x.js": deleted("lib", 5, 6, 7, "JavaScript")}


@pytest.mark.parametrize("report, total, error", [
    ({"added": {"/c/a.c": counts(1)}, "modified": {}, "removed": {"/c/a.c": counts(1)}}, {}, KeyError),
    ({"modified": {}, "removed": {}}, {}, KeyError),
    ({"added": {"/o/a.c": counts(1)}}, {}, KeyError),          # the last tree has no such file
    ({"added": {"/c/a.c": counts("x")}, "modified": {"/c/a.c": counts(1)},
      "removed": {"/c/a.c": counts(1)}}, {}, ValueError),
])
def test_report_faults_raise(lt, task_dir, fake_cloc, report, total, error):
    fake_cloc.report("diff", report)
    fake_cloc.report("total", total)
    with pytest.raises(error):
        lt.LineTallyHandler(task_dir).diff_count("/c", "/o")


@pytest.mark.parametrize("current_name, last_name", [("-cur", "-last"), ("--version", "last"), ("cur", "-last/")])
def test_trees_named_like_options_are_diffed_as_trees(lt, task_dir, trees, tmp_path, monkeypatch,
                                                      current_name, last_name):
    from tests.support.replay import ReplayRunner
    for source, name in zip(trees, (current_name, last_name)):
        shutil.copytree(source, tmp_path / name)
    monkeypatch.chdir(tmp_path)
    runner = ReplayRunner.recording(lt.SubProcController)
    monkeypatch.setattr(lt, "SubProcController", runner)
    h = lt.LineTallyHandler(task_dir, include_languages=["C", "Python"])
    assert h.diff_count(current_name, last_name) == TREES_DIFF
    # cloc pairs "./-cur" with "./-last" by no file: the trees follow "--", spelled as given.
    assert runner.calls[0].cmd[-4:] == ['--include-lang="C,Python"', "--", current_name, last_name]
