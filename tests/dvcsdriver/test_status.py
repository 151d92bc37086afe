"""Uncommitted changes (short status) and the versioned-file list of a working copy."""
import pytest

from src._scmbase import DiffPath, ScmCommandError
from tests.support.gitrepos import commit_files, git, make_worktree, write_files
from tests.support.replay import Reply


@pytest.fixture
def replay(replay):
    """replay(*lines): one run printing `lines` on stdout."""
    return lambda *stdout: replay(Reply(stdout=stdout))


@pytest.fixture
def worktree(tmp_path):
    wt = make_worktree(tmp_path / "wc")
    commit_files(wt, {"a.txt": "a\n", "gone.txt": "g\n", "sub/b.txt": "b\n", ".gitignore": "*.log\n"}, "init")
    return wt


def test_status_lines(make_driver, replay, tmp_path):
    runner = replay("?? build.log", "R  a.txt -> b.txt", "T  a.txt", "C  a.txt -> b.txt", "UU a.txt", "   ", "",
                    " M a.txt", "AM x.txt", " D y.txt", '?? "new file.txt"', 'C  "old name" -> "new name"',
                    '?? "caf\\303\\251 \\"q\\".txt"', "!! ignored.log", "   M not two columns.txt")
    files = make_driver(dst=str(tmp_path)).get_uncommit_files()
    assert files == [DiffPath("build.log", "unversioned"), DiffPath("b.txt", "copy"), DiffPath("a.txt", "conflict"),
                     DiffPath("a.txt", "mod"), DiffPath("x.txt", "add"), DiffPath("y.txt", "del"),
                     DiffPath("new file.txt", "unversioned"), DiffPath("new name", "copy"),
                     DiffPath('café "q".txt', "unversioned"), DiffPath("columns.txt", "mod")]
    wt = str(tmp_path)
    assert runner.lines == ['git --git-dir="%s/.git" --work-tree="%s" status --short --untracked-files' % (wt, wt)]
    assert runner.calls[0].kwargs["cwd"] == wt


@pytest.mark.parametrize("path, unversioned, tail", [
    (None, True, "status --short --untracked-files"),
    ("", False, "status --short --untracked-files=no"),
    ("-odd dir", 0, 'status --short --untracked-files=no -- "-odd dir"'),
])
def test_status_command(make_driver, replay, tmp_path, path, unversioned, tail):
    runner = replay()
    assert make_driver(dst=str(tmp_path)).get_uncommit_files(path, unversioned) == []
    assert runner.lines[0].endswith(" " + tail)


def test_status_of_a_real_working_copy(make_driver, worktree):
    write_files(worktree, {"a.txt": "changed\n", "gone.txt": None, "new.txt": "n\n", "with blank.txt": "w\n",
                           "x.log": "ignored\n", "sub/c.txt": "c\n"})
    git("add", "new.txt", cwd=worktree)
    driver = make_driver(dst=str(worktree))
    assert sorted(driver.get_uncommit_files(), key=lambda d: d.path) == [
        DiffPath("a.txt", "mod"), DiffPath("gone.txt", "del"), DiffPath("new.txt", "add"),
        DiffPath("sub/c.txt", "unversioned"), DiffPath("with blank.txt", "unversioned")]
    assert sorted(d.path for d in driver.get_uncommit_files(unversioned=False)) == ["a.txt", "gone.txt", "new.txt"]
    assert driver.get_uncommit_files("sub") == [DiffPath("sub/c.txt", "unversioned")]


def test_status_conflict_from_a_real_merge(make_driver, worktree):
    git("checkout", "-q", "-b", "side", cwd=worktree)
    commit_files(worktree, {"a.txt": "side\n"}, "side")
    git("checkout", "-q", "master", cwd=worktree)
    commit_files(worktree, {"a.txt": "main\n"}, "main")
    git("merge", "-q", "side", cwd=worktree, check=False)
    assert make_driver(dst=str(worktree)).get_uncommit_files() == [DiffPath("a.txt", "conflict")]


def test_status_outside_a_repository_raises(make_driver, tmp_path):
    with pytest.raises(ScmCommandError, match="not a git repository"):
        make_driver(dst=str(tmp_path)).get_uncommit_files()


def test_file_list_lines(make_driver, replay, tmp_path):
    replay("docs/", "docs/readme.txt", "", "with blank.txt", '"caf\\303\\251.txt"', "x")
    assert make_driver(dst=str(tmp_path)).get_file_list() == ["docs/readme.txt", "with blank.txt", "café.txt", "x"]


def test_file_list_lines_that_are_not_text(make_driver, replay, tmp_path):
    # A runner that hands over something other than str gets its str(), never a read of foreign memory.
    replay("a.txt", b"raw", None)
    assert make_driver(dst=str(tmp_path)).get_file_list() == ["a.txt", "b'raw'", "None"]


@pytest.mark.parametrize("path, externals, tail", [
    (None, False, "ls-files"),
    ("", True, "ls-files --recurse-submodules"),
    ("src", 1, 'ls-files --recurse-submodules --directory -- "src"'),
])
def test_file_list_command(make_driver, replay, tmp_path, path, externals, tail):
    runner = replay()
    make_driver(dst=str(tmp_path)).get_file_list(path, externals)
    assert runner.lines[0].endswith(" " + tail)
    assert runner.calls[0].kwargs["stderr_filepath"] is None


def test_file_list_with_submodules(make_driver, submodule_clone):
    wc = submodule_clone
    driver = make_driver(dst=str(wc))
    assert driver.get_file_list() == [".gitmodules", "top.txt", "y"]
    assert driver.get_file_list(include_externals=True) == [
        ".gitmodules", "top.txt", "y/.gitmodules", "y/x/x.txt", "y/y.txt"]
    assert driver.get_file_list("y", include_externals=True) == ["y/.gitmodules", "y/x/x.txt", "y/y.txt"]
    assert driver.get_file_list(str(wc / "y" / "x"), include_externals=True) == ["y/x/x.txt"]


def test_file_list_keeps_odd_names(make_driver, tmp_path):
    names = ["dir/plain.txt", "with blank.txt", "-dash.txt", "tab\there.txt", "ünï.txt", " lead and trail "]
    wt = make_worktree(tmp_path / "wc")
    commit_files(wt, {n: "x\n" for n in names}, "odd names")
    assert sorted(make_driver(dst=str(wt)).get_file_list()) == sorted(names)
