"""Tree listing, submodule discovery and the recursive submodule update."""
import logging
import os
import re

import pytest

from src import _dvcsdriver, subprocc
from src._scmbase import (ScmCommandError, ScmNotFoundOrNoPermError, ScmPathNotExistError,
                          ScmRevisionNotFoundError, SubmoduleInfo)
from tests.support import gitrepos
from tests.support.gitrepos import git
from tests.support.replay import Reply, ReplayRunner

LS_TREE_PATTERN = re.compile(r"(\d+)\s+(\w+)\s+(\w+)\t(.*)")


@pytest.fixture
def recording(monkeypatch):
    """The real runner, with every call recorded."""
    runner = ReplayRunner.recording(subprocc.SubProcController)
    monkeypatch.setattr(_dvcsdriver, "SubProcController", runner)
    return runner


@pytest.fixture
def replay(monkeypatch):
    def install(*replies):
        runner = ReplayRunner(replies)
        monkeypatch.setattr(_dvcsdriver, "SubProcController", runner)
        return runner
    return install


@pytest.fixture
def tree_repo(git_repo_builder):
    """A working copy: files, a subdirectory, a symlink and a submodule entry at lib/a."""
    wt = git_repo_builder.worktree("tree")
    first = git_repo_builder.commit(wt, {"old.txt": "old\n"}, "first")
    os.symlink("top.txt", wt / "link")
    git("add", "link", cwd=wt)
    gitrepos.add_gitlink(wt, "lib/a", "https://example.invalid/a.git", first)
    git_repo_builder.commit(wt, {"top.txt": "t\n", "dir/b.txt": "b\n", "dir/sub/c.txt": "c\n", "old.txt": None},
                            "second")
    return wt, first


def entries(records):
    return [(r["path"], r["type"]) for r in records]


# -- ls_tree -----------------------------------------------------------------------------------

def test_ls_tree_one_level_recursive_and_subdirectory(make_driver, tree_repo, recording):
    wt, first = tree_repo
    driver = make_driver(dst=str(wt))
    top = driver.ls_tree()
    assert entries(top) == [(".gitmodules", "file"), ("dir", "dir"), ("lib", "dir"), ("link", "file"),
                            ("top.txt", "file")]
    assert all(list(r) == ["path", "type", "revision"] and len(r["revision"]) == 40 for r in top)
    assert recording.lines[-1] == 'git ls-tree "HEAD"'

    deep = driver.ls_tree(recursive=True)
    assert entries(deep) == [(".gitmodules", "file"), ("dir/b.txt", "file"), ("dir/sub/c.txt", "file"),
                             ("lib/a", "submodule"), ("link", "file"), ("top.txt", "file")]
    assert deep[3]["revision"] == first
    assert recording.lines[-1] == 'git ls-tree -r "HEAD"'

    # Only True itself recurses; empty path and revision mean the working path and HEAD.
    assert driver.ls_tree(recursive=1) == top
    assert driver.ls_tree(path="", revision="") == top
    assert recording.calls[-1].kwargs["cwd"] == str(wt)

    assert entries(driver.ls_tree(path=str(wt / "dir"), recursive=True)) == [("b.txt", "file"), ("sub/c.txt", "file")]
    assert entries(driver.ls_tree(path=str(wt / "dir"))) == [("b.txt", "file"), ("sub", "dir")]
    assert entries(driver.ls_tree(revision=first)) == [("old.txt", "file")]


def test_ls_tree_empty_listing_and_errors(make_driver, tree_repo, recording):
    wt, _ = tree_repo
    driver = make_driver(dst=str(wt))
    (wt / "untracked").mkdir()
    assert driver.ls_tree(path=str(wt / "untracked")) == []

    with pytest.raises(FileNotFoundError, match=r"^%s does not exist$" % re.escape(str(wt / "missing"))):
        driver.ls_tree(path=str(wt / "missing"))
    with pytest.raises(ScmRevisionNotFoundError, match="^invalid revision: --output=x$"):
        driver.ls_tree(revision="--output=x")
    calls = len(recording.calls)
    with pytest.raises(ScmPathNotExistError):
        make_driver().ls_tree()
    assert len(recording.calls) == calls  # none of the three ran git
    with pytest.raises(ScmCommandError, match="Not a valid object name"):
        driver.ls_tree(revision="no-such-branch")


def test_ls_tree_paths_round_trip(make_driver, git_repo_builder):
    wt = git_repo_builder.worktree("names")
    git("config", "core.quotePath", "false", cwd=wt)
    names = ["with blank.txt", "caf\u00e9.txt", "\U0001f600.txt", "raw\udcff.bin"]
    for name in names:
        with open(os.fsencode(os.path.join(wt, name)), "w") as fh:
            fh.write("x")
    git("add", "-A", cwd=wt)
    git("commit", "-q", "-m", "names", cwd=wt)
    listed = [r["path"] for r in make_driver(dst=str(wt)).ls_tree()]
    assert sorted(listed) == sorted(names)


@pytest.mark.parametrize("line", [
    "100644 blob 3b18e512dba79e4c8300dd08aeb37f8e728b8dad\tplain.txt",
    "160000 commit 3b18e512dba79e4c8300dd08aeb37f8e728b8dad\tlib/a",
    "040000 tree 3b18e512dba79e4c8300dd08aeb37f8e728b8dad\tdir",
    "120000 blob 3b18e512dba79e4c8300dd08aeb37f8e728b8dad\tlink",
    "100644   blob\t 3b18e\t\"quoted\\tname\"",                 # runs of white space
    "junk 100644 blob abc\tfound later in the line",
    "1600000 commit abc\tmode is not exactly 160000",
    "160000 blob abc\tsubmodule wins over blob",
    "100644 BLOB abc\tupper-case type is a dir",
    "\u0661\u0666\u0660\u0660\u0660\u0660 commit abc\tunicode digits",
    "100644 blob ABCDEF\tupper-case id",
    "100644 blob abc\tpath\nsecond line",
    "100644 blob abc\t",
    "100644 blob abc path without tab",
    "100644blob abc\tno blank",
    "",
])
def test_ls_tree_line_parser_matches_the_documented_pattern(make_driver, replay, tmp_path, line):
    replay(Reply(stdout=[line]))
    got = make_driver(dst=str(tmp_path)).ls_tree()
    m = LS_TREE_PATTERN.search(line) if line else None
    if m is None:
        assert got == []
    else:
        kind = "submodule" if m.group(1) == "160000" else "file" if m.group(2) == "blob" else "dir"
        assert got == [{"path": m.group(4), "type": kind, "revision": m.group(3)}]


# -- submodule listings ---------------------------------------------------------------------------

def test_submodule_listings_and_records(make_driver, git_repo_builder, caplog, recording):
    wt = git_repo_builder.worktree("parent")
    commit = git_repo_builder.commit(wt, {"f": "f\n"}, "base")
    gitrepos.add_gitlink(wt, "lib/x", "https://h/x.git", commit, name="a.b.path")  # dotted name, other path
    gitrepos.add_gitlink(wt, "plain", "https://h/plain.git", commit)
    gitrepos.add_gitlink(wt, "never-init", "https://h/n.git", commit)
    git_repo_builder.commit(wt, {}, "gitlinks")
    git("config", "submodule.a.b.path.url", "https://h/x.git", cwd=wt)
    git("config", "submodule.plain.url", "https://h/plain.git", cwd=wt)
    git("config", "submodule.gone.url", "https://h/gone.git", cwd=wt)  # not in HEAD, not in .gitmodules
    driver = make_driver(dst=str(wt))

    assert driver._get_submodule_urls() == {"a.b.path": "https://h/x.git", "plain": "https://h/plain.git",
                                            "gone": "https://h/gone.git"}
    assert driver._get_submodule_paths() == {"a.b.path": "lib/x", "plain": "plain", "never-init": "never-init"}
    assert driver._get_submodule_revisions_from_parent() == {"lib/x": commit, "never-init": commit, "plain": commit}

    caplog.set_level(logging.INFO, logger="dvcsdriver")
    records = driver._get_submodules(str(wt))
    assert [(r["name"], r["path"], r["revision"], r["path_with_src_root"]) for r in records] == [
        ("a.b.path", "lib/x", commit, "lib/x"), ("plain", "plain", commit, "plain"), ("gone", "gone", None, "gone")]
    assert list(records[0]) == ["name", "url", "revision", "path", "parent_path", "path_with_src_root"]
    assert records[0]["parent_path"] == str(wt) and records[0]["url"] == "https://h/x.git"
    assert "get submodule: gone(full_path: gone, revision: None)" in caplog.messages


def test_listings_without_gitmodules_and_with_bad_paths(make_driver, git_repo_builder, recording):
    wt = git_repo_builder.worktree("bare-bones")
    git_repo_builder.commit(wt, {"f": "f\n"}, "base")
    driver = make_driver(dst=str(wt))
    assert driver._get_submodule_paths() == {}
    assert recording.calls == []  # no .gitmodules: nothing ran
    for method in (driver._get_submodule_paths, driver._get_submodule_urls):
        with pytest.raises(FileNotFoundError, match="^ does not exist$"):
            method("")
    with pytest.raises(FileNotFoundError, match="does not exist"):
        driver._get_submodule_revisions_from_parent(str(wt / "nope"))
    assert recording.calls == []
    assert driver.find_submodule_infos() == {} and driver.get_submodule_infos() == []


# -- the breadth-first walk ------------------------------------------------------------------------

@pytest.fixture
def two_level_checkout(git_repo_builder):
    """top with submodules a (holding x) and b, cloned recursively with plain git."""
    b = git_repo_builder
    urls = {}
    for name, subs in (("x", ()), ("a", ("x",)), ("b", ()), ("top", ("a", "b"))):
        bare = b.bare(name)
        wt = b.worktree(name, origin=gitrepos.file_url(bare))
        b.commit(wt, {name + ".txt": name}, name)
        for sub in subs:
            gitrepos.add_submodule(wt, urls[sub], sub)
        if subs:
            b.commit(wt, {}, "submodules")
        gitrepos.push(wt)
        urls[name] = gitrepos.file_url(bare)
    return b.clone(urls["top"], "top", "--recurse-submodules"), urls


def test_find_submodule_infos_walks_breadth_first(make_driver, two_level_checkout, caplog):
    wt, urls = two_level_checkout
    driver = make_driver(dst=str(wt))
    caplog.set_level(logging.INFO, logger="dvcsdriver")
    found = driver.find_submodule_infos()
    assert list(found) == ["a", "b", os.path.join("a", "x")]
    x = found[os.path.join("a", "x")]
    assert (x["name"], x["path"], x["parent_path"], x["url"]) == ("x", "x", os.path.join(str(wt), "a"), urls["x"])
    assert x["revision"] == gitrepos.rev_parse(wt / "a" / "x")
    searched = [m for m in caplog.messages if m.startswith("find submodules at path: ")]
    assert searched == ["find submodules at path: " + p for p in
                        (str(wt), os.path.join(str(wt), "a"), os.path.join(str(wt), "b"),
                         os.path.join(str(wt), "a", "x"))]
    assert driver.get_submodule_infos() == [
        SubmoduleInfo(url=urls["a"], revision=found["a"]["revision"], path="a"),
        SubmoduleInfo(url=urls["b"], revision=found["b"]["revision"], path="b"),
        SubmoduleInfo(url=urls["x"], revision=x["revision"], path="a/x")]
    assert driver._submodule_infos == {}


def test_find_submodule_infos_needs_an_existing_working_path(make_driver, tmp_path, recording):
    with pytest.raises(FileNotFoundError, match="does not exist"):
        make_driver(dst=str(tmp_path / "not-yet")).find_submodule_infos()
    with pytest.raises(ScmPathNotExistError):
        make_driver().get_submodule_infos()
    assert recording.calls == []
