"""Repository info (local and remote) and the revision lookups: HEAD, the mainline's first commit,
a directory's prefix."""
import os

import pytest

from src._scmbase import Info, ScmBranchNotExistError, ScmCommandError
from tests.support import gitrepos
from tests.support.gitrepos import clone, git
from tests.support.http_server import DEFAULT_PASSWORD, DEFAULT_USER
from tests.support.replay import Reply


def commit_time(repo, rev):
    return float(git("show", "-s", "--format=%ct", rev, cwd=repo))


@pytest.fixture(scope="module")
def simple_clone(tmp_path_factory, simple_remote):
    return clone(simple_remote.url, tmp_path_factory.mktemp("info") / "simple")


def test_info_of_the_working_copy(make_driver, simple_remote, simple_clone):
    driver = make_driver(dst=str(simple_clone))
    expected = Info(url=simple_remote.url, commit_revision=simple_remote.head,
                    commit_time=commit_time(simple_clone, "HEAD"), commit_author="Test User", branch="master")
    assert driver.info_by_local() == expected
    assert driver.info() == expected
    assert type(driver.info().commit_time) is float


@pytest.mark.parametrize("suffix, branch, label", [
    ("", "master", "third"),
    ("#dev-old", "dev-old", "dev_old"),
    # Only refs/heads/<branch> counts: not the tag "dev", not "dev-old".
    ("#dev", "dev", None),
])
def test_info_of_the_remote_branch(make_driver, simple_remote, suffix, branch, label):
    driver = make_driver(url=simple_remote.url + suffix)
    if label is None:
        with pytest.raises(ScmBranchNotExistError, match="^Branch doesn't exist.$"):
            driver.info(remote=True)
        return
    expected = Info(url=simple_remote.url, commit_revision=simple_remote.commits[label], commit_time="",
                    commit_author="", branch=branch)
    assert driver.info_by_remote() == expected
    assert driver.info(remote=1) == expected


def test_empty_remote_has_no_branch(make_driver, tmp_path):
    bare = gitrepos.make_bare(tmp_path / "empty.git")
    with pytest.raises(ScmBranchNotExistError):
        make_driver(url=gitrepos.file_url(bare)).info_by_remote()


def test_unreachable_remote_raises_gits_error(make_driver, tmp_path):
    with pytest.raises(ScmCommandError, match="does not appear to be a git repository|not found"):
        make_driver(url=str(tmp_path / "missing.git")).info_by_remote()


@pytest.mark.timeout(60)
def test_remote_info_over_http_keeps_the_password_off_the_command_line(
        make_driver, recording, git_http_server, simple_remote):
    git_http_server.add_repo("simple.git", simple_remote.bare)
    driver = make_driver(url=git_http_server.url_for("simple.git"), username=DEFAULT_USER, password=DEFAULT_PASSWORD)
    assert driver.info_by_remote().commit_revision == simple_remote.head
    assert "%s:%s" % (DEFAULT_USER, DEFAULT_PASSWORD) in git_http_server.seen_auth
    (call,) = recording.calls
    assert DEFAULT_PASSWORD not in call.line and "s3cr" not in call.line
    assert call.line.endswith(' ls-remote -q "%s"' % git_http_server.url_for("simple.git"))


def test_remote_run_keywords_and_environment(make_driver, replay, tmp_path):
    runner = replay(Reply(stdout=["x\trefs/heads/master-old", "y\trefs/tags/master", "",
                                  "one field", "a\tb\tc", " z \t refs/heads/master "]))
    before = dict(os.environ)
    info = make_driver(url="https://host/r.git", stdout_filepath="out.log", stderr_filepath="err.log",
                       print_enable=True).info_by_remote(interval=9)
    assert info.commit_revision == "z" and info.url == "https://host/r.git"
    kw = runner.calls[0].kwargs
    assert runner.lines == ['git ls-remote -q "https://host/r.git"']
    assert "cwd" not in kw and kw["stdout_line_timeout"] == 9
    assert (kw["stdout_filepath"], kw["stderr_filepath"], kw["print_enable"]) == ("out.log", "err.log", True)
    assert kw["env"]["LC_ALL"] == "en_US.UTF-8" and kw["env"]["GIT_TERMINAL_PROMPT"] == "0"
    assert dict(os.environ) == before


def test_remote_line_that_is_not_text_fails_as_in_python(make_driver, replay):
    replay(Reply(stdout=[None]))
    with pytest.raises(AttributeError):
        make_driver(url="https://host/r.git").info_by_remote()


def test_first_and_current_revision_follow_the_mainline(make_driver, history_remote, tmp_path):
    wc = clone(history_remote.url, tmp_path / "history")
    driver = make_driver(dst=str(wc))
    # The unrelated root came in through a merge's second parent: never the answer.
    assert driver.start_revision == history_remote.commits["root"]
    assert driver.latest_revision == history_remote.head
    git("checkout", "-q", history_remote.commits["feature"], cwd=wc)
    assert driver._current_revision() == history_remote.commits["feature"]
    assert driver._first_revision(10) == history_remote.commits["root"]


def test_single_commit_and_empty_repositories(make_driver, git_repo_builder):
    wt = git_repo_builder.worktree("one")
    only = git_repo_builder.commit(wt, {"a": "a\n"}, "only")
    driver = make_driver(dst=str(wt))
    assert driver.start_revision == driver.latest_revision == only
    empty = make_driver(dst=str(git_repo_builder.worktree("empty")))
    for lookup in (empty._current_revision, empty._first_revision):
        with pytest.raises(ScmCommandError):
            lookup()


def test_lookup_commands_and_parsers(make_driver, replay, tmp_path):
    runner = replay(Reply(stdout=["abc", "   ", " def  ", ""]), Reply(stdout=[]),
                    Reply(stdout=[" sub/dir/ ", ""]), Reply(stdout=[""]))
    driver = make_driver(dst=str(tmp_path), stderr_filepath="err.log")
    assert driver._current_revision() == "def"
    assert driver._first_revision() is None
    assert driver._get_path_prefix_with_src_root(str(tmp_path)) == "sub/dir/"
    assert driver._get_path_prefix_with_src_root(str(tmp_path), interval=3) == ""
    repo = '--git-dir="%s/.git" --work-tree="%s"' % (tmp_path, tmp_path)
    assert runner.lines == ["git %s rev-parse HEAD" % repo, "git %s rev-list --first-parent HEAD --" % repo,
                            "git rev-parse --show-prefix", "git rev-parse --show-prefix"]
    timeouts = [c.kwargs["stdout_line_timeout"] for c in runner.calls]
    assert timeouts == [180, 10, 180, 3]
    assert [c.kwargs["stderr_filepath"] for c in runner.calls] == [None, None, "err.log", "err.log"]
    assert runner.calls[2].kwargs["cwd"] == str(tmp_path)


def test_path_prefix_in_working_copy_and_submodule(make_driver, simple_clone, submodule_clone, tmp_path):
    driver = make_driver(dst=str(simple_clone))
    assert driver._get_path_prefix_with_src_root(str(simple_clone)) == ""
    assert driver._get_path_prefix_with_src_root(str(simple_clone / "src")) == "src/"
    # A submodule has its own top.
    assert driver._get_path_prefix_with_src_root(str(submodule_clone / "y")) == ""
    os.makedirs(tmp_path / "plain")
    with pytest.raises(ScmCommandError, match="not a git repository"):
        driver._get_path_prefix_with_src_root(str(tmp_path / "plain"))