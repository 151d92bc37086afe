"""filter_file_data and count_summary."""
import logging

import pytest

from tests.linetally.test_totals import FILE_KEYS

SUMMARY_KEYS = ["file_num"] + FILE_KEYS[3:16]


def record(n):
    return {k: (n if i >= 3 else None) for i, k in enumerate(FILE_KEYS[:16])}


@pytest.fixture
def data():
    return {"src/a.c": record(1), "test/b.c": record(10), "src/c.py": record(100)}


def messages(caplog):
    return [r.getMessage() for r in caplog.records if r.name == "tool.util.linetally"]


def test_filter_file_data_keeps_the_same_records(lt, task_dir, data, caplog):
    caplog.set_level(logging.INFO)
    h = lt.LineTallyHandler(task_dir, task_params={"path_exclude": ["test/*"]})
    kept = h.filter_file_data(data)
    assert list(kept) == ["src/a.c", "src/c.py"] and kept["src/a.c"] is data["src/a.c"]
    assert len(data) == 3
    assert messages(caplog) == ["! include file: src/a.c", "X exclude file: test/b.c", "! include file: src/c.py"]


def test_filter_is_built_once_from_the_handler(lt, task_dir, monkeypatch):
    built = []

    class Filter:
        def __init__(self, *args, **kwargs):
            built.append((args, kwargs))

        def should_filter_path(self, path):
            return "yes" if path.endswith(".py") else ""

    monkeypatch.setattr(lt, "FilterPathUtil", Filter)
    h = lt.LineTallyHandler(task_dir, task_params={"p": 1}, is_metric=True)
    assert h.filter_file_data({}) == {}
    assert list(h.filter_file_data({"a.py": 1, "b.c": 2})) == ["b.c"]
    assert built == [(({"p": 1},), {"is_metric": True})] * 2


def test_count_summary(lt, task_dir, data):
    h = lt.LineTallyHandler(task_dir)
    summary = h.count_summary(data)
    assert list(summary.items()) == [("file_num", 3)] + [(k, 111) for k in SUMMARY_KEYS[1:]]
    assert h.count_summary({}) == dict.fromkeys(SUMMARY_KEYS, 0)


@pytest.mark.parametrize("flag, files, logged", [(True, 2, 3), (1, 3, 0), ("yes", 3, 0), (False, 3, 0)])
def test_count_summary_filters_only_for_true(lt, task_dir, data, caplog, flag, files, logged):
    caplog.set_level(logging.INFO)
    h = lt.LineTallyHandler(task_dir, task_params={"path_exclude": ["test/*"]})
    assert h.count_summary(data, filter_flag=flag)["file_num"] == files
    assert len(messages(caplog)) == logged


def test_count_summary_needs_every_counted_key(lt, task_dir):
    diff_only = {k: 1 for k in FILE_KEYS[7:16]}
    with pytest.raises(KeyError, match="code_line_num"):
        lt.LineTallyHandler(task_dir).count_summary({"a.c": diff_only})


def test_summary_of_real_counts(lt, task_dir, tmp_path):
    from tests.linetally.trees import C_FILE, PY_FILE, write_tree
    tree = write_tree(tmp_path / "t", {"a.c": C_FILE, "b.py": PY_FILE})
    summary = lt.LineTallyHandler(task_dir).count_summary(lt.LineTallyHandler(task_dir).total_count(tree))
    assert summary == dict(zip(SUMMARY_KEYS, [2, 5, 2, 3, 10, 0, 5, 0, 0, 3, 0, 0, 2, 0]))
