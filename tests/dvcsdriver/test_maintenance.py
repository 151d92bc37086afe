"""Working-copy upkeep and submodule files: remove, is_source_dir, clean, cleanup, clean_submodules,
get_external_files, check_versioned_file."""
import logging
import os

import pytest

from src._scmbase import ScmCommandError, ScmPathNotExistError
from tests.support.gitrepos import commit_files, git, make_worktree, write_files
from tests.support.replay import Reply

EXTERNALS = ["y/.gitmodules", "y/x", "y/y.txt", "y/x/x.txt"]


def test_remove(make_driver, submodule_clone):
    wc = submodule_clone
    make_driver(dst=str(wc)).remove()
    assert not wc.exists()


def test_is_source_dir(make_driver, submodule_clone, tmp_path):
    wc = submodule_clone
    assert make_driver(dst=str(wc)).is_source_dir() is True
    plain = tmp_path / "plain"
    plain.mkdir()
    with pytest.raises(ScmCommandError, match="not a git repository"):
        make_driver(dst=str(plain)).is_source_dir()
    with pytest.raises(ScmPathNotExistError):
        make_driver(dst=str(tmp_path / "missing")).is_source_dir()


def test_clean_without_reset(make_driver, submodule_clone, tmp_path):
    wc = submodule_clone
    outside = tmp_path / "outside"
    outside.mkdir()
    (outside / "keep.txt").write_text("keep\n")
    write_files(wc, {"top.txt": "changed\n", "new.txt": "n\n", "build/out.o": "o", "y/y.txt": "changed\n"})
    git("config", "core.excludesFile", str(tmp_path / "ignore"), cwd=wc)
    (tmp_path / "ignore").write_text("*.o\n")
    os.symlink(outside, wc / "link")
    make_driver(dst=str(wc)).clean(force_reset=1)
    assert sorted(os.listdir(wc)) == [".git", ".gitmodules", "top.txt", "y"]
    assert (wc / "top.txt").read_text() == "changed\n" and (wc / "y" / "y.txt").read_text() == "changed\n"
    assert (outside / "keep.txt").read_text() == "keep\n"


def test_clean_with_reset(make_driver, submodule_clone):
    wc = submodule_clone
    write_files(wc, {"top.txt": "changed\n", "new.txt": "n\n", "y/y.txt": "changed\n", "y/x/x.txt": "changed\n"})
    make_driver(dst=str(wc)).clean(force_reset=True)
    assert not (wc / "new.txt").exists()
    assert [(wc / p).read_text() for p in ("top.txt", "y/y.txt", "y/x/x.txt")] == ["top\n", "y\n", "x\n"]


def test_clean_narrowed_to_a_path(make_driver, tmp_path):
    wt = make_worktree(tmp_path / "wc")
    commit_files(wt, {"a/kept.txt": "k\n"}, "init")
    write_files(wt, {"a/junk.txt": "j", "b/junk.txt": "j"})
    make_driver(dst=str(wt)).clean("a")
    assert not (wt / "a" / "junk.txt").exists() and (wt / "b" / "junk.txt").exists()
    with pytest.raises(ScmCommandError, match="outside repository"):
        make_driver(dst=str(wt)).clean(str(tmp_path))


@pytest.mark.parametrize("name", ["x*", "*.c", ":(top)"])
def test_clean_takes_its_path_literally(make_driver, recording, tmp_path, name):
    wt = make_worktree(tmp_path / "wc")
    commit_files(wt, {"kept.txt": "k\n"}, "init")
    write_files(wt, {name + "/junk.c": "j", "xy/mine.c": "m", "keep/mine.c": "m", "notes.c": "n"})
    make_driver(dst=str(wt)).clean(name)
    assert sorted(os.listdir(wt)) == [".git", "keep", "kept.txt", "notes.c", "xy"]
    assert (wt / "xy" / "mine.c").exists() and (wt / "keep" / "mine.c").exists()
    assert " --literal-pathspecs clean -xdf -- " in recording.calls[-1].line


def test_clean_that_cannot_remove_a_file_raises(make_driver, replay, tmp_path):
    runner = replay(Reply(stderr=["warning: ignoring something harmless",
                                  "warning: failed to remove locked/file.txt: Permission denied"], returncode=1))
    with pytest.raises(ScmCommandError, match="failed to remove locked/file.txt"):
        make_driver(dst=str(tmp_path)).clean()
    assert runner.lines[0].endswith(" clean -xdf")
    replay(Reply(stderr=["warning: ignoring something harmless"]))
    assert make_driver(dst=str(tmp_path)).clean() is None


def test_cleanup(make_driver, tmp_path):
    wt = make_worktree(tmp_path / "wc")
    nested = make_worktree(wt / "nested")
    other = make_worktree(tmp_path / "other")
    os.symlink(other, wt / "link")
    locks = {name: repo / ".git" / "index.lock" for name, repo in (("own", wt), ("nested", nested), ("other", other))}
    driver = make_driver(dst=str(wt))
    driver.cleanup()  # no lock: nothing to do
    for lock in locks.values():
        lock.write_text("")
    driver.cleanup("nested")
    assert not locks["nested"].exists() and locks["own"].exists()
    for outside in (str(other), "../other", "link"):
        driver.cleanup(outside)
        assert locks["other"].exists()
    driver.cleanup()
    assert not locks["own"].exists()
    # A lock that is a symlink goes itself; its target stays.
    target = tmp_path / "target"
    target.write_text("t")
    os.symlink(target, locks["own"])
    driver.cleanup()
    assert not os.path.lexists(locks["own"]) and target.exists()


def test_clean_submodules(make_driver, submodule_clone):
    wc = submodule_clone
    make_driver(dst=str(wc)).clean_submodules()
    assert os.listdir(wc / "y") == []
    assert git("config", "--get", "submodule.y.url", cwd=wc, check=False) == ""


def test_external_files_of_nested_submodules(make_driver, submodule_clone, tmp_path):
    wc = submodule_clone
    assert make_driver(dst=str(wc)).get_external_files() == EXTERNALS
    plain = make_worktree(tmp_path / "plain")
    commit_files(plain, {"a.txt": "a\n"}, "init")
    assert make_driver(dst=str(plain)).get_external_files() == []


def test_external_files_lines(make_driver, replay, tmp_path):
    runner = replay(Reply(stdout=["early.txt", "Entering 'libs/a'", "x.txt", "", "src/", "src/y.txt",
                                  "Entering 'libs/a/nested'", "z.h", '"caf\\303\\251.h"', "Entering 'it's'", "q"]))
    assert make_driver(dst=str(tmp_path)).get_external_files() == [
        "early.txt", "libs/a/x.txt", "libs/a/src/y.txt", "libs/a/nested/z.h", "libs/a/nested/café.h", "it's/q"]
    call = runner.calls[0]
    assert call.line.endswith(' submodule foreach --recursive "git ls-files"')
    assert call.kwargs["env"]["LC_ALL"] == "en_US.UTF-8" and call.kwargs["stderr_filepath"] is None
    # Lines that are not text (a foreign runner) are read as their str().
    replay(Reply(stdout=["Entering 'm'", b"raw", None]))
    assert make_driver(dst=str(tmp_path)).get_external_files() == ["m/b'raw'", "m/None"]


def test_check_versioned_file(make_driver, submodule_clone, caplog):
    wc = submodule_clone
    driver = make_driver(dst=str(wc))
    write_files(wc, {"untracked.txt": "u\n"})
    assert driver.check_versioned_file(None) is False
    assert driver.check_versioned_file("top.txt") is True
    assert driver.check_versioned_file(str(wc / "top.txt")) is True
    assert driver.check_versioned_file("untracked.txt") is False
    assert driver.check_versioned_file("y/x/x.txt") is False
    assert driver.check_versioned_file("y/x/x.txt", include_externals=1) is False
    assert driver.check_versioned_file("y/x/x.txt", include_externals=True) is True
    with caplog.at_level(logging.INFO, logger="dvcsdriver"):
        assert driver.check_versioned_file("y/x/x.txt", include_externals=True, external_files=[]) is False
        assert driver.check_versioned_file("top.txt", include_externals=True, external_files=[]) is True
    assert "use external file list: 0" in caplog.messages
    assert any(m.startswith("[check versioned file] ScmCommandError: error: pathspec") for m in caplog.messages)


def test_check_versioned_file_commands(make_driver, replay, tmp_path):
    runner = replay(Reply(stderr=["error: pathspec '-x' did not match any file(s) known to git"]))
    driver = make_driver(dst=str(tmp_path))
    assert driver.check_versioned_file(None) is False
    assert driver.check_versioned_file("in/list.txt", include_externals=True, external_files=["in/list.txt"]) is True
    assert runner.calls == []
    assert driver.check_versioned_file("-x") is False
    assert runner.lines[0].endswith(' ls-files --error-unmatch -- "-x"')
