"""Large-file storage: detection, the extension's file listing and the download."""
import os

import pytest

from src import _scmbase as base
from tests.dvcsdriver.frame_environment import inherits_the_process_environment
from tests.support import gitrepos
from tests.support.gitrepos import git
from tests.support.replay import Reply


@pytest.mark.parametrize("files, expected", [
    ({"sub/dir/.gitattributes": "*.bin filter=lfs diff=lfs merge=lfs -text\n"}, True),
    ({".gitattributes": "# keep lfs out of here\n*.txt text\n"}, True),
    ({".gitattributes": "*.txt text eol=lf\n", "a/.gitattributes": "*.c diff=cpp\n"}, False),
    ({".git/.gitattributes": "lfs"}, True),
    ({"vendor/sub/.git/info/.gitattributes": "x filter=lfs"}, True),
    ({".GitAttributes": "filter=lfs", "gitattributes": "filter=lfs", ".gitattributes.bak": "lfs"}, False),
    ({"big/.gitattributes": b"\x00" * 100000 + b"l" + b"fs"}, True),
    ({}, False),
])
def test_check_use_lfs_walk(make_driver, tmp_path, files, expected):
    gitrepos.write_files(tmp_path / "wc", files)
    (tmp_path / "wc").mkdir(exist_ok=True)
    assert make_driver(dst=str(tmp_path / "wc"))._check_use_lfs() is expected


def test_check_use_lfs_edges(make_driver, tmp_path):
    assert make_driver()._check_use_lfs() is False
    assert make_driver(dst=str(tmp_path / "missing"))._check_use_lfs() is False

    # A linked directory is not entered; a ".gitattributes" that names a directory is not read.
    outside = tmp_path / "outside"
    gitrepos.write_files(outside, {".gitattributes": "filter=lfs"})
    wc = tmp_path / "wc"
    wc.mkdir()
    (wc / "link").symlink_to(outside)
    (wc / ".gitattributes").symlink_to(outside)
    assert make_driver(dst=str(wc))._check_use_lfs() is False

    # One that cannot be read ends the check with the system's error.
    (wc / "deep").mkdir()
    (wc / "deep" / ".gitattributes").symlink_to(tmp_path / "nowhere")
    with pytest.raises(FileNotFoundError) as info:
        make_driver(dst=str(wc))._check_use_lfs()
    assert info.value.filename == str(wc / "deep" / ".gitattributes")


def test_check_use_lfs_does_not_hang_on_a_fifo(make_driver, tmp_path):
    os.mkfifo(tmp_path / ".gitattributes")
    assert make_driver(dst=str(tmp_path))._check_use_lfs() is False


def test_ls_files_parser(make_driver, tmp_path, replay):
    runner = replay(Reply(stdout=["", "3ae8a8e8a7 * assets/a b  c.bin", "onlyone", "two fields",
                                  "e3b0c44298 - x.bin", "e3b0c44298 - odd\ud800\udcc3.bin"]))
    (tmp_path / ".git").mkdir()  # a working copy of its own: git's search needs no limit
    assert make_driver(dst=str(tmp_path))._check_git_lfs_exist(None) == [
        "assets/a b  c.bin", "x.bin", "odd\ud800\udcc3.bin"]
    (call,) = runner.calls
    assert call.line == "git lfs ls-files"
    assert call.kwargs["cwd"] == str(tmp_path) and call.kwargs["stdout_line_timeout"] is None
    assert inherits_the_process_environment(call.kwargs)


@pytest.fixture
def lfs_clone(lfs_remote, tmp_path):
    """A clone of lfs_remote whose large file is still a pointer."""
    env = dict(os.environ, GIT_LFS_SKIP_SMUDGE="1")
    dest = tmp_path / "wc"
    git("clone", "-q", lfs_remote.url, dest, cwd=tmp_path, env=env)
    assert (dest / lfs_remote.lfs_path).read_bytes() != lfs_remote.lfs_content
    return dest


@pytest.mark.timeout(120)
@pytest.mark.parametrize("with_callback", [True, False])
def test_lfs_round_trip(make_driver, lfs_remote, lfs_clone, with_callback):
    driver = make_driver(lfs_remote.url, dst=str(lfs_clone))
    assert driver._check_use_lfs() is True
    assert driver._check_git_lfs_exist() == [lfs_remote.lfs_path]
    lines = []
    assert driver._lfs_pull(lines.append if with_callback else None) is None
    assert (lfs_clone / lfs_remote.lfs_path).read_bytes() == lfs_remote.lfs_content


def test_empty_listing(make_driver, clone):
    assert make_driver(dst=str(clone))._check_git_lfs_exist() == []


def test_missing_extension_is_a_plain_command_error(make_driver, lfs_clone, tmp_path, monkeypatch):
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    (bin_dir / "git").symlink_to("/usr/bin/git")
    monkeypatch.setenv("PATH", str(bin_dir))
    with pytest.raises(base.ScmCommandError, match="'lfs' is not a git command") as info:
        make_driver(dst=str(lfs_clone))._check_git_lfs_exist()
    assert type(info.value) is base.ScmCommandError


def test_pull_environment(make_driver, tmp_path, replay, monkeypatch):
    """The SSH variables, the prompt switch and the account go into the child's environment only."""
    key = tmp_path / "id"
    key.write_text("key")
    monkeypatch.delenv("GIT_TERMINAL_PROMPT", raising=False)
    runner = replay(Reply(stdout=["", "Downloading x"]))
    driver = make_driver("ssh://git@host:2200/r.git", dst=str(tmp_path), ssh_file=str(key))
    seen = []
    driver._lfs_pull(seen.append, 30)
    assert seen == ["", "Downloading x"]
    (call,) = runner.calls
    assert call.line == "git lfs pull"
    assert call.kwargs["env"]["GIT_TERMINAL_PROMPT"] == "0" and "GIT_TERMINAL_PROMPT" not in os.environ
    assert call.kwargs["env"]["SSH_FILE"] == str(key) and call.kwargs["env"]["GIT_SSH"] == driver._git_ssh_var["GIT_SSH"]
    assert "SSH_FILE" not in os.environ and "GIT_SSH" not in os.environ