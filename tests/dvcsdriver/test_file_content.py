"""Reading one file as a revision stores it: cat_file (text) and get_file (to a target file)."""
import os
import re
import stat

import pytest

from src._scmbase import ScmCommandError, ScmPathNotExistError
from tests.support.destinations import (DISK_FILES, INTERFERENCES, KINDS, SPELLINGS, TRAILING_SLASHES, WAYS,
                                        check_call_directory_renamed, check_destination, check_fifo_reader,
                                        check_full_disk, check_interference, check_link_planted_at_target,
                                        check_spelling, check_tool_fills_disk, check_tool_output_is_private,
                                        check_trailing_slash, with_dot)
from tests.support.nobody_destinations import check_destinations_as_nobody
from tests.support.gitrepos import commit_files, make_worktree, rev_parse

BINARY = bytes(range(256)) * 4 + b"\r\n\rtail"


@pytest.fixture
def repo(tmp_path):
    wt = make_worktree(tmp_path / "wc")
    first = commit_files(wt, {"a.txt": "old\n", "empty.txt": "", "gap.txt": "a\n\nb\n", "bin.dat": BINARY,
                              "mixed.txt": "plain\nümlaut\n".encode() + b"raw \xff byte\n",
                              "dir/with blank.txt": "blank\n"}, "first")
    commit_files(wt, {"a.txt": "new\n"}, "second")
    return wt, first


@pytest.mark.parametrize("path, revision, expected", [
    ("gap.txt", None, "a\n\nb"),
    ("empty.txt", "", ""),
    ("a.txt", "HEAD", "new"),
    ("dir/with blank.txt", "master", "blank"),
    ("mixed.txt", None, "plain\nümlaut\nraw \udcff byte"),
])
def test_cat_file(make_driver, repo, path, revision, expected):
    assert make_driver(dst=str(repo[0])).cat_file(path, revision) == expected


def test_cat_file_older_revision_and_errors(make_driver, repo):
    wt, first = repo
    driver = make_driver(dst=str(wt))
    assert driver.cat_file("a.txt", first) == "old"
    with pytest.raises(ScmPathNotExistError):
        driver.cat_file("missing.txt", None)
    with pytest.raises(ScmCommandError):
        driver.cat_file("a.txt", "no-such-branch")


@pytest.mark.parametrize("to_path", [None, 5, b"out.txt"])
@pytest.mark.parametrize("include_externals", [False, True])
def test_get_file_target_that_is_not_text_runs_nothing(make_driver, replay, tmp_path, to_path, include_externals):
    runner = replay()
    with pytest.raises(TypeError, match="to_path"):
        make_driver(dst=str(tmp_path)).get_file("a.txt", None, to_path, include_externals=include_externals)
    assert runner.calls == [] and list(tmp_path.iterdir()) == []


def test_get_file_takes_a_path_object(make_driver, repo, tmp_path):
    target = tmp_path / "out.txt"
    make_driver(dst=str(repo[0])).get_file("a.txt", None, target)
    assert target.read_bytes() == b"new\n"


def test_get_file_plain(make_driver, repo, tmp_path):
    wt, first = repo
    driver = make_driver(dst=str(wt))
    target = tmp_path / "out $dir" / "copy of bin"
    target.parent.mkdir()
    driver.get_file("bin.dat", None, str(target))
    assert target.read_bytes() == BINARY
    driver.get_file("a.txt", first, str(target))
    assert target.read_bytes() == b"old\n"
    for revision, path in (("", "missing.txt"), ("no-such-branch", "a.txt")):
        with pytest.raises(ScmCommandError):
            driver.get_file(path, revision, str(target))
        assert target.read_bytes() == b"old\n"  # what it was to replace stays as it was
    assert [p.name for p in target.parent.iterdir()] == ["copy of bin"]


def test_get_file_new_file_has_the_mode_of_a_plain_create(make_driver, repo, tmp_path):
    wt, _ = repo
    old = os.umask(0o027)
    try:
        make_driver(dst=str(wt)).get_file("a.txt", None, str(tmp_path / "out.txt"))
        make_driver(dst=str(wt)).get_file("a.txt", None, "relative out.txt")  # below the working path
    finally:
        os.umask(old)
    for path in (tmp_path / "out.txt", wt / "relative out.txt"):
        assert path.read_bytes() == b"new\n" and stat.S_IMODE(path.stat().st_mode) == 0o640


@pytest.mark.parametrize("kind", KINDS)
def test_get_file_changes_only_the_content_of_what_to_path_names(make_driver, repo, tmp_path, kind):
    driver = make_driver(dst=str(repo[0]))
    check_destination(kind, tmp_path / "dest", b"new\n", write=lambda p: driver.get_file("a.txt", None, p),
                      fail=lambda p: driver.get_file("missing.txt", None, p), error=ScmCommandError)


@pytest.mark.parametrize("delay", [None, 0.3])
def test_get_file_waits_for_a_fifo_reader_no_longer_than_the_interval(make_driver, repo, tmp_path, delay):
    driver = make_driver(dst=str(repo[0]))
    check_fifo_reader(tmp_path / "dest", delay, lambda p, interval: driver.get_file("a.txt", None, p, interval=interval),
                      b"new\n", ScmCommandError)


def test_get_file_in_place_on_a_full_disk_keeps_the_old_content(make_driver, tmp_path):
    wt = make_worktree(tmp_path / "wc")
    commit_files(wt, DISK_FILES, "blobs")
    driver = make_driver(dst=str(wt))
    check_full_disk(tmp_path, lambda p, name: driver.get_file(name, None, p))


@pytest.mark.parametrize("relative", [False, True])
def test_get_file_errors_name_to_path_as_given(make_driver, repo, tmp_path, relative):
    wt = repo[0]
    to_path = "nodir/out.txt" if relative else str(tmp_path / "nodir" / "out.txt")  # relative: to the working copy
    with pytest.raises(FileNotFoundError) as info:
        make_driver(dst=str(wt)).get_file("a.txt", None, to_path)
    assert info.value.filename == to_path


def test_get_file_as_a_non_root_user_succeeds_or_fails_where_the_shell_would():
    check_destinations_as_nobody("git")


def test_get_file_in_a_submodule(make_driver, submodule_clone, tmp_path):
    wc = submodule_clone
    # A commit that only the nested submodule's own repository knows.
    x_commit = commit_files(wc / "y" / "x", {"src/deep.txt": "deep\n"}, "x: deep file")
    driver = make_driver(dst=str(wc))
    target = tmp_path / "out.txt"
    driver.get_file("y/x/src/deep.txt", x_commit, str(target), include_externals=True)
    assert target.read_text() == "deep\n"
    driver.get_file(str(wc / "y" / "y.txt"), None, str(target), include_externals=True)
    assert target.read_text() == "y\n"
    driver.get_file("top.txt", rev_parse(wc), str(target), include_externals=True)
    assert target.read_text() == "top\n"


@pytest.mark.parametrize("flag", [1, "yes", False])
def test_get_file_plain_form_unless_true(make_driver, submodule_clone, tmp_path, flag):
    with pytest.raises(ScmPathNotExistError):
        make_driver(dst=str(submodule_clone)).get_file("y/y.txt", None, str(tmp_path / "o"), include_externals=flag)


def test_get_file_submodule_aware_command(make_driver, submodule_clone, recording, tmp_path):
    out = tmp_path / "o"
    make_driver(dst=str(submodule_clone)).get_file("y/x/x.txt", "HEAD", str(out), include_externals=True)
    show = recording.calls[-1]
    # git writes into a directory of the call's own beside the target, quoted as any path; its file
    # then replaces the target.
    assert re.fullmatch(r'git show "HEAD:x\.txt" > "%s/\.tmp-[0-9a-f]+/content"' % re.escape(str(tmp_path)), show.line)
    assert show.kwargs["cwd"] == str(submodule_clone / "y" / "x")
    assert out.read_text() == "x\n"


@pytest.mark.parametrize("kind", ["0600", "hard link"])
@pytest.mark.parametrize("interference", INTERFERENCES)
def test_get_file_takes_only_the_tools_own_file(dvcs, make_driver, repo, tmp_path, monkeypatch, interference, kind):
    driver = make_driver(dst=str(repo[0]))
    check_interference(interference, kind, tmp_path / "dest", monkeypatch, dvcs,
                       lambda p, interval: driver.get_file("a.txt", None, p, interval=interval), ScmCommandError)


@pytest.mark.parametrize("kind", ["0600", "hard link"])
def test_get_file_reaches_its_directory_whatever_its_name_names(dvcs, make_driver, repo, tmp_path, monkeypatch, kind):
    driver = make_driver(dst=str(repo[0]))
    check_call_directory_renamed(kind, tmp_path / "dest", monkeypatch, dvcs,
                                 lambda p, interval: driver.get_file("a.txt", None, p, interval=interval), b"new\n")


@pytest.mark.parametrize("existing", [True, False])
def test_get_file_does_not_follow_a_link_planted_at_the_target(dvcs, make_driver, repo, tmp_path, monkeypatch, existing):
    driver = make_driver(dst=str(repo[0]))
    check_link_planted_at_target(existing, tmp_path / "dest", monkeypatch, dvcs,
                                 lambda p, interval: driver.get_file("a.txt", None, p, interval=interval),
                                 ScmCommandError)


@pytest.mark.parametrize("spelled", [str, with_dot], ids=["file", "file with ./"])
def test_get_file_names_a_disk_the_tool_filled(make_driver, tmp_path, spelled):
    wt = make_worktree(tmp_path / "wc")
    commit_files(wt, DISK_FILES, "blobs")
    driver = make_driver(dst=str(wt))
    check_tool_fills_disk(tmp_path, lambda p, name: driver.get_file(name, None, p), spelled)


def test_what_git_writes_is_private(make_driver, repo, tmp_path, monkeypatch):
    driver = make_driver(dst=str(repo[0]))
    check_tool_output_is_private("git", tmp_path, monkeypatch, lambda p: driver.get_file("a.txt", None, p))


def test_get_file_shell_errors_name_to_path_as_given(make_driver, repo):
    wt = repo[0]
    (wt / "adir").mkdir()
    with pytest.raises(ScmCommandError) as info:
        make_driver(dst=str(wt)).get_file("a.txt", None, "adir")
    assert str(info.value).endswith("cannot create adir: Is a directory") and str(wt) not in str(info.value)


@pytest.mark.parametrize("way", WAYS)
@pytest.mark.parametrize("spelling", SPELLINGS)
def test_get_file_writes_the_file_the_shell_would_however_spelled(make_driver, repo, tmp_path, spelling, way):
    wt = repo[0]
    driver = make_driver(dst=str(wt))
    check_spelling(spelling, way, tmp_path / "dest", wt, lambda p: driver.get_file("a.txt", None, p), b"new\n")


@pytest.mark.parametrize("case", TRAILING_SLASHES)
def test_get_file_to_a_path_ending_in_a_slash_fails_as_the_shell_does(make_driver, repo, tmp_path, case):
    driver = make_driver(dst=str(repo[0]))
    check_trailing_slash(case, tmp_path / "dest", lambda p: driver.get_file("a.txt", None, p))
