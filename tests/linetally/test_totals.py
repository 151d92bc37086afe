"""total_count and total_count_with_languages over real cloc (a fake one for odd reports)."""
import json
import os

import pytest

from tests.linetally.trees import C_FILE, PY_FILE, write_tree

FILE_KEYS = ["dir_path", "business_names", "subscribers", "code_line_num", "comment_line_num",
             "blank_line_num", "total_line_num", "mod_code_line_num", "add_code_line_num",
             "del_code_line_num", "mod_blank_line_num", "add_blank_line_num", "del_blank_line_num",
             "mod_comment_line_num", "add_comment_line_num", "del_comment_line_num", "language",
             "change_type"]
LANGUAGE_KEYS = ["language", "file_num", "blank_line_num", "comment_line_num", "code_line_num",
                 "total_line_num"] + FILE_KEYS[7:16]


def file_record(dir_path, code, comment, blank, language, full):
    add = (code, blank, comment) if full else (0, 0, 0)
    return dict(zip(FILE_KEYS, [dir_path, [], [], code, comment, blank, code + comment + blank,
                                0, add[0], 0, 0, add[1], 0, 0, add[2], 0, language, "add" if full else ""]))


# A tree whose directory name holds blanks and shell characters.
ODD_DIR = "my src $HOME;`id`&'q'"


@pytest.fixture(scope="module")
def tree(tmp_path_factory):
    return write_tree(tmp_path_factory.mktemp("tree") / ODD_DIR,
                      {"lib/util.c": C_FILE, "main.py": PY_FILE, "lib/deep/x y.py": PY_FILE})


@pytest.mark.parametrize("incr", [False, True])
def test_total_count_records(lt, task_dir, tree, incr):
    result = lt.LineTallyHandler(task_dir, incr_scan=incr).total_count(tree)
    assert result == {
        "lib/util.c": file_record("lib", 3, 1, 1, "C", not incr),
        "main.py": file_record("", 2, 1, 2, "Python", not incr),
        "lib/deep/x y.py": file_record("lib/deep", 2, 1, 2, "Python", not incr),
    }
    assert all(list(r) == FILE_KEYS for r in result.values())
    assert os.path.exists(os.path.join(task_dir, "cloc_total_result.json"))


@pytest.mark.parametrize("slashes", ["/", "//"])
def test_trailing_slash_and_own_report_file(lt, task_dir, tree, tmp_path, slashes):
    # cloc drops one trailing "/" in its keys: "tree//" gives "tree//lib/util.c".
    report = str(tmp_path / "own report $x.json")
    result = lt.LineTallyHandler(task_dir).total_count(tree + slashes, cloc_file=report)
    assert sorted(result) == ["lib/deep/x y.py", "lib/util.c", "main.py"]
    assert result["lib/util.c"]["dir_path"] == "lib"
    assert os.path.exists(report) and not os.path.exists(os.path.join(task_dir, "cloc_total_result.json"))


@pytest.mark.parametrize("incr", [False, True])
def test_total_count_with_languages(lt, task_dir, tree, incr):
    result = lt.LineTallyHandler(task_dir, incr_scan=incr).total_count_with_languages(tree, "")
    python = result["Python"]
    assert list(python) == LANGUAGE_KEYS + ([] if incr else ["change_type"])
    assert list(python.values())[:6] == ["Python", 2, 4, 2, 4, 10]
    assert python["add_code_line_num"] == (0 if incr else 4)
    assert python["add_blank_line_num"] == (0 if incr else 4)
    assert python["add_comment_line_num"] == (0 if incr else 2)
    assert list(result) == ["Python", "C"] and result["C"]["code_line_num"] == 3


def test_language_filters_reach_cloc(lt, task_dir, tree):
    h = lt.LineTallyHandler(task_dir, include_languages=["python", "C Shell"], exclude_languages=["nope"])
    assert sorted(h.total_count(tree)) == ["lib/deep/x y.py", "main.py"]
    assert list(h.total_count_with_languages(tree)) == ["Python"]


def test_tokens_as_cloc_receives_them(lt, task_dir, fake_cloc, tmp_path, monkeypatch):
    from tests.support.replay import ReplayRunner
    tree = str(tmp_path / ODD_DIR)
    plain = str(tmp_path / "plain")
    h = lt.LineTallyHandler(task_dir, include_languages=["c shell", "objective c"], exclude_languages=["go"])
    runner = ReplayRunner.recording(lt.SubProcController)
    monkeypatch.setattr(lt, "SubProcController", runner)
    h.total_count(tree)
    h.total_count_with_languages(plain)
    h.diff_count(tree, plain)
    total = os.path.join(task_dir, "cloc_total_result.json")
    langs = ["--include-lang=C Shell,Objective C", "--exclude-lang=Go"]
    options = ["--json", "--quiet", "--read-binary-files"]
    no_user_options = "--config=/dev/null"
    assert fake_cloc.calls() == [
        [tree, "--by-file", "--skip-uniqueness"] + options + [no_user_options, "--out=" + total] + langs,
        [plain, "--skip-uniqueness"] + options + [no_user_options, "--out=" + total] + langs,
        ["--diff", tree, plain, "--by-file"] + options + ["--skip-uniqueness", no_user_options,
                                                          "--out=" + os.path.join(task_dir, "cloc_diff_result.json")] + langs,
        [plain, "--by-file", "--skip-uniqueness"] + options
        + [no_user_options, "--out=" + os.path.join(task_dir, "last_cloc_total_result.json")] + langs,
    ]
    # Plain paths keep their exact text on the command line; the runner got no keywords.
    assert runner.calls[1].cmd[:2] == ["cloc", plain] and runner.calls[1].cmd[-3] == "--out=" + total
    assert runner.calls[1].cmd[-2:] == ['--include-lang="C Shell,Objective C"', '--exclude-lang="Go"']
    assert all(call.kwargs == {} for call in runner.calls)


def test_only_exact_sum_and_header_are_skipped(lt, task_dir, fake_cloc):
    entry = {"code": 1, "comment": 0, "blank": 0, "language": "C"}
    fake_cloc.report("total", {"header": {"n_files": 3}, "/w/src/SUM": entry, "/w/src/Header": entry,
                               "SUMMARY": entry, "SUM": {"code": 1}})
    result = lt.LineTallyHandler(task_dir).total_count("/w/src")
    assert list(result) == ["SUM", "Header", ""]   # "SUMMARY" cut by len("/w/src") + 1


def test_report_of_only_header_and_sum(lt, task_dir, fake_cloc):
    fake_cloc.report("total", {"header": {}, "SUM": {"code": 0}})
    h = lt.LineTallyHandler(task_dir)
    assert h.total_count("/w/src") == {} and h.total_count_with_languages("/w/src") == {}


def test_stale_report_is_not_read_as_this_run(lt, task_dir, fake_cloc):
    # The fake writes no report, as cloc does when it stops early.
    stale = {"/w/src/old.c": {"code": 1, "comment": 0, "blank": 0, "language": "C"}}
    for name in ("cloc_total_result.json", "mine.json"):
        with open(os.path.join(task_dir, name), "w") as f:
            json.dump(stale, f)
    h = lt.LineTallyHandler(task_dir)
    assert h.total_count("/w/src") == {}
    assert h.total_count_with_languages("/w/src", os.path.join(task_dir, "mine.json")) == {}
    assert os.listdir(task_dir) == []


def test_runner_errors_reach_the_caller(lt, task_dir, monkeypatch):
    from tests.support.replay import Reply, ReplayRunner
    monkeypatch.setattr(lt, "SubProcController", ReplayRunner([Reply(raises=RuntimeError("boom"))]))
    with pytest.raises(RuntimeError, match="boom"):
        lt.LineTallyHandler(task_dir).total_count("/w/src")


@pytest.mark.parametrize("name", ["-src", "--version", "-src/"])
def test_tree_named_like_an_option_is_counted_as_a_tree(lt, task_dir, tmp_path, monkeypatch, name):
    from tests.support.replay import ReplayRunner
    write_tree(tmp_path / name, {"lib/util.c": C_FILE, "main.py": PY_FILE})
    monkeypatch.chdir(tmp_path)
    runner = ReplayRunner.recording(lt.SubProcController)
    monkeypatch.setattr(lt, "SubProcController", runner)
    h = lt.LineTallyHandler(task_dir)
    assert h.total_count(name) == {"lib/util.c": file_record("lib", 3, 1, 1, "C", True),
                                   "main.py": file_record("", 2, 1, 2, "Python", True)}
    assert list(h.total_count_with_languages(name)) == ["C", "Python"]
    assert [call.cmd[1] for call in runner.calls] == ["./" + name] * 2
