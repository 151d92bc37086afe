"""Origin URL, current branch, scm_url / scm_dir and the reuse probe."""
import logging
import os

import pytest

from src import _scmbase as base
from tests.support.gitrepos import git
from tests.support.replay import Reply


# -- current branch -------------------------------------------------------------------------

@pytest.mark.parametrize("lines, branch", [
    (["* master"], "master"),
    (["* (HEAD detached at 5d8e2f1)"], "5d8e2f1"),
    (["* (HEAD detached from 5d8e2f1)"], "5d8e2f1"),
    (["* (detached from 5d8e2f1)"], "5d8e2f1"),
    (["* (no branch)"], "(no branch)"),
    (["* (no branch, rebasing feature)"], "(no branch, rebasing feature)"),
    (["  dev", "* feature/x", "  zzz"], "feature/x"),
    (["  dev", "  master"], None),
    ([], None),
])
def test_current_branch_parser(make_driver, replay, tmp_path, lines, branch):
    runner = replay(Reply(stdout=lines))
    driver = make_driver(dst=str(tmp_path))
    assert driver._current_branch(7) == branch
    (call,) = runner.calls
    assert call.line == 'git --git-dir="%s/.git" --work-tree="%s" branch' % (tmp_path, tmp_path)
    assert call.kwargs["env"]["LC_ALL"] == "en_US.UTF-8" and call.kwargs["env"] is not os.environ
    assert call.kwargs["cwd"] == str(tmp_path) and call.kwargs["stdout_line_timeout"] == 7


def test_current_branch_with_real_git(make_driver, clone, simple_remote, git_repo_builder):
    driver = make_driver(dst=str(clone))
    assert driver._current_branch() == "master"
    git("checkout", "-q", simple_remote.commits["second"], cwd=clone)
    short = git("rev-parse", "--short", "HEAD", cwd=clone)
    assert driver._current_branch() == short
    empty = git_repo_builder.worktree("empty")
    assert make_driver(dst=str(empty))._current_branch() is None


def test_not_a_repository_raises(make_driver, tmp_path):
    with pytest.raises(base.ScmCommandError, match="not a git repository"):
        make_driver(dst=str(tmp_path))._current_branch()


# -- origin URL ------------------------------------------------------------------------------

@pytest.mark.parametrize("origin, expected", [
    ("https://user:s3cr%3At%40pw@host/r.git", "https://host/r.git"),
    ("https://user:pw@@host/r.git", "https://host/r.git"),
    ("https://user@host/r.git", "https://user@host/r.git"),
    ("git@host:group/r.git", "git@host:group/r.git"),
])
def test_get_scm_url_drops_user_and_password(make_driver, clone, origin, expected):
    git("remote", "set-url", "origin", origin, cwd=clone)
    assert make_driver(dst=str(clone))._get_scm_url() == expected


def test_get_scm_url_without_origin_is_none(make_driver, git_repo_builder):
    wt = git_repo_builder.worktree("no-origin")
    assert make_driver(dst=str(wt))._get_scm_url() is None


def test_get_scm_url_without_git_config_file_warns_and_still_asks_git(make_driver, clone, simple_remote, caplog):
    # A linked worktree has a ".git" file, not a directory; git still finds the configuration.
    linked = clone.parent / "linked"
    git("worktree", "add", "-q", "--detach", linked, cwd=clone)
    with caplog.at_level(logging.WARNING, logger="dvcsdriver"):
        assert make_driver(dst=str(linked))._get_scm_url() == simple_remote.url
    assert "no .git/config file in work_tree" in caplog.messages


def test_set_scm_url_writes_the_value_literally(make_driver, clone, tmp_path):
    driver = make_driver(dst=str(clone))
    hostile = "https://host/$(touch %s)/`id`/r.git" % (tmp_path / "pwned")
    assert driver._set_scm_url(hostile) is None
    assert git("config", "remote.origin.url", cwd=clone) == hostile
    assert driver._get_scm_url() == hostile
    assert not (tmp_path / "pwned").exists()


def test_set_scm_url_never_stores_the_drivers_credentials(make_driver, clone):
    driver = make_driver("https://host/r.git", dst=str(clone), username="u", password="p@ss")
    driver._set_scm_url(driver._auth_url)
    assert git("config", "remote.origin.url", cwd=clone) == "https://host/r.git"
    assert "p%40ss" not in (clone / ".git" / "config").read_text()


# -- scm_url, scm_dir and reuse ------------------------------------------------------------------

def test_scm_url_prefers_the_configured_url(make_driver, clone, replay):
    runner = replay()
    driver = make_driver("https://host/other.git#dev", dst=str(clone))
    assert driver.scm_url == "https://host/other.git"
    assert runner.calls == []
    with pytest.raises(AttributeError):
        driver.scm_url = "x"


def test_scm_url_reads_and_caches_the_origin(make_driver, clone, simple_remote):
    driver = make_driver(dst=str(clone))
    assert driver.scm_url == simple_remote.url
    assert driver.parmes_dict["url"] == simple_remote.url
    git("remote", "set-url", "origin", "https://elsewhere/r.git", cwd=clone)
    assert driver.scm_url == simple_remote.url  # cached


def test_scm_dir(make_driver, tmp_path):
    assert make_driver().scm_dir is None
    assert make_driver(dst=str(tmp_path / "a" / ".." / "b")).scm_dir == str(tmp_path / "b")


@pytest.mark.parametrize("stored, argument, expected", [
    ("https://host/group/repo.git", "https://host/group/repo.git#dev", True),
    ("https://host/group/repo.git", "https://host/group/repo.git/", True),
    ("https://host/group/repo.git", "//https://host/group/repo.git//#x/", True),
    ("https://host/group/repo.git/", "https://host/group/repo.git/", False),
    ("/srv/git/repo", "/srv/git/repo", False),
    ("https://host/group/repo.git", "https://host/group/other.git", False),
])
def test_can_reuse_by(make_driver, replay, stored, argument, expected):
    runner = replay()
    assert make_driver(stored).can_reuse_by(argument) is expected
    assert runner.calls == []


@pytest.mark.parametrize("argument", [None, ""])
def test_can_reuse_by_without_argument_runs_nothing(make_driver, clone, replay, argument):
    runner = replay()
    assert make_driver(dst=str(clone)).can_reuse_by(argument) is False
    assert runner.calls == []


def test_can_reuse_by_compares_the_converted_url(make_driver, tmp_path):
    key = tmp_path / "id"
    key.write_text("key")
    driver = make_driver("https://host/group/repo.git", ssh_file=str(key))
    assert driver.scm_url == "git@host:group/repo.git"
    assert driver.can_reuse_by("https://host/group/repo.git") is False
    assert driver.can_reuse_by("git@host:group/repo.git") is True


def test_can_reuse_by_without_configured_url(make_driver, clone, simple_remote, git_repo_builder):
    assert make_driver().can_reuse_by(simple_remote.url) is False               # scm_url raises
    no_origin = git_repo_builder.worktree("no-origin")
    assert make_driver(dst=str(no_origin)).can_reuse_by(simple_remote.url) is False  # scm_url None
    # From the working copy's origin; the leading "/" of a file:// path survives the strip.
    assert make_driver(dst=str(clone)).can_reuse_by(simple_remote.url + "#master") is True
