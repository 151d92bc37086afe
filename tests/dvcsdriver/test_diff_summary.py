"""Diff summaries of a working copy and its submodules, and the submodule revisions of a revision."""
import logging
import os
import types

import pytest

from src._scmbase import DiffPath, ScmCommandError
from tests.dvcsdriver import diff_repos
from tests.dvcsdriver.frame_environment import inherits_the_process_environment
from tests.support import gitrepos
from tests.support.replay import Reply


@pytest.fixture(scope="module")
def repo(tmp_path_factory, git_env):
    return diff_repos.build_diff_repo(gitrepos.GitRepoBuilder(tmp_path_factory.mktemp("diff_summary")))


@pytest.fixture(scope="module")
def sub_repo(tmp_path_factory, git_env):
    return diff_repos.build_submodule_diff_repo(gitrepos.GitRepoBuilder(tmp_path_factory.mktemp("sub_summary")))


def entries(records):
    return [(r.path, r.state) for r in records]


def test_name_status_lines(make_driver, tmp_path, replay):
    replay(Reply(stdout=[
        "M\tdocs/readme.txt",
        "A\t  dir/a b.txt ",
        "D\tgone.txt",
        "R087\told name.txt\tnew name.txt",
        "R100 plain-old plain-new",                  # not git's layout: the pattern decides
        'A\t"\\303\\274 \\"q\\".txt"',
        'R100\t"\\303\\274.txt"\t"a\\tb.txt"',
        # core.quotePath=false: raw UTF-8 (or undecodable bytes) at the ends of blank-holding paths
        "R100\t\u00fc b.txt\tnew \u00fc.txt", "R090\tx y\t\udcff z\u3000", "M\t \u00e9 a\u00a0",
        "C075\tsrc.txt\tcopy.txt", "T\tlink", "U\tconflict.txt", "X\tunknown",
        " create mode 100644 dir/a b.txt", " rename old name.txt => new name.txt (87%)", "",
    ]))
    got = make_driver(dst=str(tmp_path)).diff_summarize_in_working_path()
    assert entries(got) == [
        ("docs/readme.txt", "mod"),
        ("dir/a b.txt", "add"),
        ("gone.txt", "del"),
        (["old name.txt", "new name.txt"], "rename"),
        (["plain-old", "plain-new"], "rename"),
        ('\u00fc "q".txt', "add"),
        (["\u00fc.txt", "a\tb.txt"], "rename"),
        (["\u00fc b.txt", "new \u00fc.txt"], "rename"),
        (["x y", "\udcff z"], "rename"),
        ("\u00e9 a", "mod"),
    ]
    assert all(type(r) is DiffPath for r in got)


@pytest.mark.parametrize("kwargs, tail", [
    ({}, "diff --name-status --summary --no-renames --"),
    ({"rename": True}, "diff --name-status --summary --"),
    ({"start_revision": "s", "end_revision": "e"}, "diff --name-status --summary --no-renames s e --"),
    ({"start_revision": "s"}, "diff --name-status --summary --no-renames s HEADID --"),
    ({"end_revision": "e"}, "diff --name-status --summary --no-renames --"),
    ({"path": "docs/a b", "rename": 1}, "diff --name-status --summary -- docs/a b"),
])
def test_summary_command(make_driver, tmp_path, replay, kwargs, tail):
    wt = str(tmp_path)
    driver = make_driver(dst=wt)
    driver._current_revision = lambda interval=180: "HEADID" if interval == 7 else "WRONG"
    runner = replay()
    driver.diff_summarize_in_working_path(interval=7, **kwargs)
    (call,) = runner.calls
    assert call.line.replace('"', "") == "git --git-dir=%s/.git --work-tree=%s %s" % (wt, wt, tail)
    assert call.kwargs["cwd"] == wt and call.kwargs["stdout_line_timeout"] == 7
    assert inherits_the_process_environment(call.kwargs) and "universal_newlines" not in call.kwargs

    runner.calls.clear()
    driver.diff_summarize_in_working_path(working_path="/other/tree", **kwargs)
    (call,) = runner.calls
    assert call.line.replace('"', "").startswith("git --work-tree=/other/tree diff ")
    assert call.kwargs["cwd"] == "/other/tree"


def test_rename_on_and_off(make_driver, repo):
    driver = make_driver(dst=repo.path)
    c = repo.commits
    off = entries(driver.diff_summarize(start_revision=c["root"], end_revision=c["change"]))
    on = entries(driver.diff_summarize(start_revision=c["root"], end_revision=c["change"], rename=True))
    assert ("old name.txt", "del") in off and ("new_name.txt", "add") in off
    assert (["old name.txt", "new_name.txt"], "rename") in on and ("old name.txt", "del") not in on
    assert ("gone.txt", "del") in on and ("later.txt", "add") in on and ("query.sql", "mod") in on
    # keep.txt turned into a symbolic link: a type change, which has no state.
    assert entries(driver.diff_summarize(start_revision=c["change"], end_revision=c["typechange"])) == []
    # Without an end revision: against the commit of the working copy's HEAD (the merge).
    assert entries(driver.diff_summarize(start_revision=c["main"])) == [("side.txt", "add")]
    assert entries(driver.diff_summarize(path="src", start_revision=c["root"], end_revision=c["change"])) == [
        ("src/many.c", "mod")]


def test_work_tree_against_index(make_driver, repo):
    driver = make_driver(dst=repo.path)
    target = os.path.join(repo.path, "tail.txt")
    with open(target, "a") as fh:
        fh.write("\nchanged")
    try:
        assert entries(driver.diff_summarize(end_revision=repo.commits["root"])) == [("tail.txt", "mod")]
    finally:
        gitrepos.git("checkout", "--", "tail.txt", cwd=repo.path)


def test_errors(make_driver, repo, replay):
    driver = make_driver(dst=repo.path)
    with pytest.raises(ScmCommandError):
        driver.diff_summarize(start_revision="0" * 40, end_revision="HEAD")


def test_get_submodule_revisions(make_driver, sub_repo, caplog):
    driver = make_driver(dst=sub_repo.path)
    n = sub_repo.nested
    caplog.set_level(logging.INFO, logger="dvcsdriver")
    got = driver.get_submodule_revisions(sub_repo.commits["t2"])
    assert list(got.items()) == [("a", sub_repo.a["a2"]), ("x", n["x"]), ("x/y", n["y"]), ("x/y/z", n["z"])]
    messages = [r.getMessage() for r in caplog.records if r.name == "dvcsdriver"]
    assert [m for m in messages if m.startswith("find submodules")] == [
        "find submodules: a;x", "find submodules: y", "find submodules: z"]
    assert messages[-1] == "all sub start revision: %s" % got
    assert driver.get_submodule_revisions(sub_repo.commits["t1"]) == {"a": sub_repo.a["a1"]}


def test_get_submodule_revisions_without_submodules(make_driver, repo, caplog):
    caplog.set_level(logging.INFO, logger="dvcsdriver")
    assert make_driver(dst=repo.path).get_submodule_revisions(None) == {}
    messages = [r.getMessage() for r in caplog.records if r.name == "dvcsdriver"]
    assert messages == ["find submodules: ", "all sub start revision: {}"]


def test_diff_summarize_with_submodules(make_driver, sub_repo):
    driver = make_driver(dst=sub_repo.path)
    t = sub_repo.commits
    got = entries(driver.diff_summarize(start_revision=t["t1"], end_revision=t["t3"], include_externals=True,
                                        rename=True))
    assert got == [
        (".gitmodules", "mod"), ("a", "mod"), ("top.txt", "mod"), ("x", "add"),
        # a existed at t1: its own diff, below its path, the rename as a pair
        ("a/lib/deep/f.txt", "mod"), (["a/old a.txt", "a/new a.txt"], "rename"),
        # x is new: every entry of its listing, nested submodule links included, level by level
        ("x/.gitmodules", "add"), ("x/x.txt", "add"), ("x/y", "add"),
        ("x/y/.gitmodules", "add"), ("x/y/y.txt", "add"), ("x/y/z", "add"),
        ("x/y/z/z.txt", "add"),
    ]
    # include_externals counts only as True itself
    assert entries(driver.diff_summarize(start_revision=t["t1"], end_revision=t["t3"], include_externals=1)) == \
        got[:4]
    # Equal start and end commits contribute nothing.
    assert entries(driver.diff_summarize(start_revision=t["t2"], end_revision=t["t3"], include_externals=True)) == [
        ("top.txt", "mod")]


def test_submodule_maps_may_be_any_mapping(make_driver, repo):
    driver = make_driver(dst=repo.path)
    driver.get_submodule_revisions = lambda revision, interval=180: types.MappingProxyType({})
    driver.find_submodule_infos = lambda: types.MappingProxyType({"new": {"revision": "1" * 40}})
    driver.ls_tree = lambda path, revision, recursive: [{"path": "f.txt", "type": "file", "revision": "2" * 40}]
    c = repo.commits
    assert entries(driver.diff_summarize(start_revision=c["change"], end_revision=c["typechange"],
                                         include_externals=True)) == [("new/f.txt", "add")]


def test_submodule_without_end_commit_is_skipped(make_driver, repo):
    driver = make_driver(dst=repo.path)
    driver.get_submodule_revisions = lambda revision, interval=180: {"gone": "1" * 40}
    driver.find_submodule_infos = lambda: {"gone": {"name": "gone", "url": "", "revision": None, "path": "gone",
                                                    "parent_path": repo.path, "path_with_src_root": "gone"}}
    c = repo.commits
    assert entries(driver.diff_summarize(start_revision=c["change"], end_revision=c["typechange"],
                                         include_externals=True)) == []
