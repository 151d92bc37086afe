"""Revision lookups against real git, and the detached-HEAD reading through the replay runner."""
import pytest

from src import _scmbase as base
from tests.dvcsdriver.frame_environment import inherits_the_process_environment
from tests.support.gitrepos import GitRepoBuilder, checkout, create_branch, git
from tests.support.replay import Reply


@pytest.fixture(scope="module")
def repo(tmp_path_factory, git_env):
    """root R; dev: D1, D2 off R; master: M1, MG (merges dev), M2; orphan branch "other": O1."""
    builder = GitRepoBuilder(tmp_path_factory.mktemp("revisions"))
    wt = builder.worktree("revs")
    c = {"R": builder.commit(wt, {"a.txt": "a\n"}, "root")}
    create_branch(wt, "dev", checkout=True)
    c["D1"] = builder.commit(wt, {"d.txt": "1\n"}, "d1")
    c["D2"] = builder.commit(wt, {"d.txt": "2\n"}, "d2")
    checkout(wt, "master")
    c["M1"] = builder.commit(wt, {"a.txt": "b\n"}, "m1")
    c["MG"] = builder.merge(wt, "dev", "merge dev")
    c["M2"] = builder.commit(wt, {"a.txt": "c\n"}, "m2")
    git("checkout", "-q", "--orphan", "other", cwd=wt)
    git("rm", "-rfq", ".", cwd=wt)
    c["O1"] = builder.commit(wt, {"o.txt": "o\n"}, "other root")
    checkout(wt, "master")
    return wt, c


@pytest.fixture
def driver(repo, make_driver):
    return make_driver(dst=str(repo[0]))


@pytest.mark.parametrize("parent, source, expected", [
    ("dev", None, "D2"),        # source None and "" mean HEAD (master, which merged dev)
    ("dev", "", "D2"),
    ("M1", "dev", "R"),
    ("master", "other", None),  # unrelated histories
])
def test_get_merge_revision(driver, repo, parent, source, expected):
    _, c = repo
    assert driver.get_merge_revision(c.get(parent, parent), source) == c.get(expected)


@pytest.mark.parametrize("source, target, expected", [
    ("R", "dev", "D1"),     # two commits ahead: the older one
    ("M1", "MG", "D1"),
    ("dev", "R", None),     # empty range
])
def test_get_branch_first_revision(driver, repo, source, target, expected):
    _, c = repo
    assert driver.get_branch_first_revision(c.get(source, source), c.get(target, target)) == c.get(expected)


@pytest.mark.parametrize("revision, expected", [("MG", "M1"), ("R", None), (None, "MG"), ("", "MG"), ("D2", "D1")])
def test_get_parent_revision(driver, repo, revision, expected):
    _, c = repo
    assert driver.get_parent_revision(c.get(revision, revision)) == c.get(expected)


def test_list_revisions(driver, repo):
    wt, c = repo
    everything = driver.list_revisions("master")
    assert everything == git("rev-list", "master", cwd=wt).split("\n")
    assert set(everything) == {c[k] for k in ("R", "D1", "D2", "M1", "MG", "M2")}
    assert everything[0] == c["M2"]
    for flag in (True, 1):
        assert driver.list_revisions("master", first_parent=flag) == [c["M2"], c["MG"], c["M1"], c["R"]]
    assert driver.list_revisions("dev", first_parent=True) == [c["D2"], c["D1"], c["R"]]
    with pytest.raises(base.ScmCommandError):
        driver.list_revisions("no-such-branch")


def test_list_revisions_strips_and_drops_blank_lines(make_driver, tmp_path, replay):
    replay(Reply(stdout=["  abc \t", "", " ", "def"]))
    assert make_driver(dst=str(tmp_path)).list_revisions("x") == ["abc", "def"]


def test_last_non_empty_line_decides(make_driver, tmp_path, replay):
    output = ["c1 p1", "c2 p2", "", None]  # None: a line no real runner gives, skipped like an empty one
    replay(*[Reply(stdout=output)] * 3)
    driver = make_driver(dst=str(tmp_path))
    assert driver.get_merge_revision("a", "b") == driver.get_branch_first_revision("a", "b") == "c2 p2"
    assert driver.get_parent_revision("a") == "c2"


@pytest.mark.parametrize("revision, expected", [
    (lambda c: c["D1"], True),          # came in through the merge
    (lambda c: c["O1"], True),
    (lambda c: c["M1"], False),         # on HEAD's first-parent chain
    (lambda c: c["M1"][:7], False),     # abbreviated
    (lambda c: c["M1"][10:20], False),  # any substring of a chain line counts
    (lambda c: "no-such", True),
    (lambda c: "", True),               # not "a substring of every line"
    (lambda c: None, True),
])
def test_check_merged_revision(driver, repo, revision, expected):
    assert driver.check_merged_revision(revision(repo[1])) is expected


@pytest.mark.parametrize("line, detached", [
    ("* master", False),
    ("* (HEAD detached at 1a2b3c4)", True),
    ("* (HEAD detached from 1a2b3c4)", True),
    ("* (no branch, rebasing dev) detached from x)", True),
    ("* (no branch)", False),
    ("  (HEAD detached at 1a2b3c4)", False),
    ("* (HEAD detached at 1a2b3c4) ", False),
])
def test_detach_state_lines(make_driver, tmp_path, replay, line, detached):
    runner = replay(Reply(stdout=["  dev", line, ""]))
    assert make_driver(dst=str(tmp_path)).check_branch_at_detach_state() is detached
    assert runner.calls[0].kwargs["env"]["LC_ALL"] == "en_US.UTF-8"


def test_detach_state_real(driver, repo):
    wt, c = repo
    assert driver.check_branch_at_detach_state() is False
    checkout(wt, c["M1"])
    try:
        assert driver.check_branch_at_detach_state() is True
    finally:
        checkout(wt, "master")


def test_get_revision_time(driver, repo):
    wt, c = repo
    time = driver.get_revision_time(c["M1"])
    assert type(time) is float and time == float(git("log", "-1", "--format=%ct", c["M1"], cwd=wt))


def test_failures(driver, make_driver, tmp_path, monkeypatch):
    with pytest.raises(base.ScmCommandError):
        driver.get_parent_revision("no-such")
    with pytest.raises(base.ScmCommandError):
        driver.get_branch_first_revision("master", "no-such")
    with pytest.raises(base.ScmCommandError):  # no repository at all
        make_driver(dst=str(tmp_path)).list_revisions("master")
    with pytest.raises(base.ScmPathNotExistError):
        make_driver().check_branch_at_detach_state()
    monkeypatch.chdir(tmp_path)
    with pytest.raises(base.ScmCommandError):
        driver.get_merge_revision("$(touch pwned)", None)
    assert not (tmp_path / "pwned").exists()


@pytest.mark.parametrize("call, line", [
    (lambda d: d.get_merge_revision("a", "b", interval=7), 'git merge-base "a" "b"'),
    (lambda d: d.get_branch_first_revision("a", "b", interval=7),
     "git log \"a\"..\"b\" --pretty=format:'%H' --"),
    (lambda d: d.get_parent_revision("a", interval=7), 'git log --pretty=%P -n1 "a" --'),
    (lambda d: d.list_revisions("a", interval=7), 'git --git-dir={git} --work-tree={wt} rev-list "a" --'),
    (lambda d: d.check_merged_revision("a", interval=7),
     'git --git-dir={git} --work-tree={wt} rev-list --first-parent HEAD'),
])
def test_runs_log_stderr_only_and_pass_the_stall_limit(make_driver, tmp_path, replay, call, line):
    runner = replay()
    (tmp_path / ".git").mkdir()  # a working copy of its own: git's search needs no limit
    call(make_driver(dst=str(tmp_path), stderr_filepath=str(tmp_path / "err.log")))
    assert runner.calls[0].line == line.format(git='"%s/.git"' % tmp_path, wt='"%s"' % tmp_path)
    kw = runner.calls[0].kwargs
    assert (kw["cwd"], kw["stdout_filepath"], kw["stderr_filepath"], kw["stdout_line_timeout"]) == (
        str(tmp_path), None, str(tmp_path / "err.log"), 7)
    assert inherits_the_process_environment(kw)
