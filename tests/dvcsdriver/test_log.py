"""History queries: revision_range, log, revision_sort, revision_lt."""
import subprocess

import pytest

from src._scmbase import DiffPath, ScmCommandError
from tests.dvcsdriver.frame_environment import inherits_the_process_environment
from tests.support import gitrepos
from tests.support.gitrepos import clone, git
from tests.support.replay import Reply

SAME_TIME = "1800000000 +0000"


@pytest.fixture(scope="module")
def linear(tmp_path_factory, git_env):
    """one -> two -> three -> four -> five; four and five share one commit time. Ids oldest first."""
    builder = gitrepos.GitRepoBuilder(tmp_path_factory.mktemp("log"))
    wt = builder.worktree("linear")
    ids = [builder.commit(wt, {"src/a.c": "1\n"}, "one"),
           builder.commit(wt, {"doc.txt": "d\n"}, "two"),
           builder.commit(wt, {"src/a.c": "3\n"}, "three"),
           gitrepos.commit_files(wt, {"x": "x\n"}, "four", date=SAME_TIME),
           gitrepos.commit_files(wt, {"y": "y\n"}, "five", date=SAME_TIME)]
    builder.tag(wt, "first", ids[0])
    return wt, ids


@pytest.fixture
def driver(make_driver, linear):
    return make_driver(dst=str(linear[0]))


def test_range_without_arguments_lists_head_history(driver, linear, recording):
    ids = linear[1]
    assert driver.revision_range() == ids[::-1]
    assert recording.lines[-1].endswith(" rev-list HEAD --")


@pytest.mark.parametrize("start, end, expected", [  # positions in the history, newest first
    (4, None, [0, 1, 2, 3, 4]),  # the first revision: the whole history, no range form
    (2, None, [0, 1, 2]),
    (2, 2, [2]),                 # start = end: that commit alone
    (3, 1, [1, 2, 3]),
])
def test_range_between_revisions(driver, linear, recording, start, end, expected):
    newest_first = linear[1][::-1]
    end_rev = None if end is None else newest_first[end]
    got = driver.revision_range(start_revision=newest_first[start], end_revision=end_rev)
    assert got == [newest_first[i] for i in expected]
    ranged = "~.." in recording.lines[-1]
    assert ranged == (start != 4)


@pytest.mark.parametrize("limit, token, count", [(0, None, 5), (-1, None, 5), (3, "--max-count=3", 3)])
def test_range_limit(driver, recording, limit, token, count):
    assert len(driver.revision_range(limit=limit)) == count
    tokens = recording.calls[-1].cmd
    assert [t for t in tokens if t.startswith("--max-count")] == ([token] if token else [])


def test_range_limited_to_a_path(driver, linear, recording):
    ids = linear[1]
    assert driver.revision_range(path="src") == [ids[2], ids[0]]
    assert recording.calls[-1].cmd[-2:] == ["--", '"src"']
    driver.revision_range(path="")
    assert recording.calls[-1].cmd[-2:] == ["HEAD", "--"]


@pytest.mark.parametrize("start", ["abbrev", "first"])  # an abbreviated id, a tag: the root in another form
def test_root_named_otherwise_has_no_parent(driver, linear, start):
    name = linear[1][0][:10] if start == "abbrev" else start
    with pytest.raises(ScmCommandError, match="bad revision"):
        driver.revision_range(start_revision=name)


@pytest.mark.parametrize("kwargs, error", [
    (dict(limit="3"), TypeError),
    (dict(limit=1.5), TypeError),
    (dict(limit=True), TypeError),  # a flag, not a count
])
def test_bad_arguments_run_nothing(make_driver, replay, tmp_path, kwargs, error):
    runner = replay()
    driver = make_driver(dst=str(tmp_path))
    for method in (driver.revision_range, driver.log):
        with pytest.raises(error):
            method(**kwargs)
    assert runner.calls == []


def shown_one_by_one(driver, ids):
    return [driver._show_commit(i) for i in ids]


@pytest.mark.parametrize("kwargs", [{}, dict(path="a.txt"), dict(limit=2), dict(start_revision="feature")])
def test_log_records_equal_the_commit_reader(make_driver, history_remote, tmp_path, kwargs):
    wc = clone(history_remote.url, tmp_path / "history")
    git("branch", "-q", "feature", "origin/feature", cwd=wc)
    driver = make_driver(dst=str(wc))
    ids = driver.revision_range(**kwargs)
    records = driver.log(**kwargs)
    assert records and records == shown_one_by_one(driver, ids)
    assert [r.revision for r in records] == ids


@pytest.fixture(scope="module")
def shapes(tmp_path_factory, git_env):
    """One history with every shape a log meets: merges (plain, "ours", unrelated, octopus, one that
    changes a file itself), an empty commit, deletions, quoted and non-ASCII names, a committer name with
    a parenthesised part, an annotated tag. Named commits by label."""
    builder = gitrepos.GitRepoBuilder(tmp_path_factory.mktemp("shapes"))
    wt = builder.worktree("shapes")
    c = {"root": builder.commit(wt, {"a.txt": "a\n", "dir/b.txt": "b\n", 'q"uote.txt': "q\n"}, "root")}
    gitrepos.create_branch(wt, "side", checkout=True)
    c["side"] = builder.commit(wt, {"side.txt": "s\n", "dir/caf\u00e9.txt": "c\n"}, "side work")
    gitrepos.checkout(wt, "master")
    c["main"] = builder.commit(wt, {"a.txt": "a2\n"}, "main work")
    c["merge"] = builder.merge(wt, "side", "Merge side")
    git("commit", "-q", "--allow-empty", "-m", "empty", cwd=wt, date=builder.next_date())
    c["empty"] = gitrepos.rev_parse(wt)
    gitrepos.create_branch(wt, "ours-side", "HEAD~1", checkout=True)
    builder.commit(wt, {"dir/b.txt": "b from ours-side\n"}, "ours side")
    gitrepos.checkout(wt, "master")
    git("merge", "-q", "-s", "ours", "-m", "Merge ours", "ours-side", cwd=wt, date=builder.next_date())
    c["ours"] = gitrepos.rev_parse(wt)
    git("rm", "-q", "side.txt", cwd=wt)
    git("commit", "-q", "-m", "delete side", cwd=wt, date=builder.next_date())
    git("checkout", "-q", "--orphan", "other", cwd=wt)
    git("rm", "-rfq", ".", cwd=wt)
    builder.commit(wt, {"other/one.txt": "1\n"}, "unrelated root")
    gitrepos.checkout(wt, "master")
    c["unrelated"] = builder.merge(wt, "other", "Merge unrelated", allow_unrelated=True)
    for name in ("o1", "o2"):
        gitrepos.create_branch(wt, name, checkout=True)
        builder.commit(wt, {name + ".txt": name}, name)
        gitrepos.checkout(wt, "master")
    git("merge", "-q", "--no-ff", "-m", "Octopus", "o1", "o2", cwd=wt, date=builder.next_date())
    c["octopus"] = gitrepos.rev_parse(wt)
    gitrepos.create_branch(wt, "evil", "HEAD~1", checkout=True)
    builder.commit(wt, {"dir/b.txt": "b evil side\n"}, "evil side")
    gitrepos.checkout(wt, "master")
    git("merge", "-q", "--no-ff", "--no-commit", "evil", cwd=wt)
    gitrepos.write_files(wt, {"a.txt": "changed by the merge itself\n"})
    git("add", "a.txt", cwd=wt)
    git("-c", "user.name=Ann (bot)", "commit", "-q", "-m", "Evil merge", cwd=wt, date=builder.next_date())
    c["evil"] = gitrepos.rev_parse(wt)
    builder.tag(wt, "v1", c["merge"], message="tagged merge")
    c["tip"] = builder.commit(wt, {"dir/b.txt": "b3\n"}, "tip")
    return wt, c


@pytest.mark.parametrize("kwargs", [
    {}, dict(limit=1), dict(limit=5), dict(limit=-2),
    dict(end_revision="side"), dict(end_revision="{ours}"), dict(end_revision="v1"),
    dict(start_revision="{root}"), dict(start_revision="{main}"), dict(start_revision="{merge}", limit=3),
    dict(start_revision="{side}", end_revision="{octopus}"), dict(start_revision="v1"),
    dict(path="a.txt"), dict(path="dir"), dict(path="dir", limit=2), dict(path="dir", start_revision="{merge}"),
    dict(path='q"uote.txt'), dict(path="side.txt", end_revision="{unrelated}"),
    dict(path="o1.txt"), dict(path="other"), dict(path="."), dict(path=".", limit=6),
    dict(path="a.txt", start_revision="{main}", end_revision="{evil}"),
], ids=repr)
def test_log_equals_the_commit_reader_over_every_history_shape(make_driver, shapes, kwargs):
    wt, c = shapes
    kwargs = {k: v.format(**c) if isinstance(v, str) else v for k, v in kwargs.items()}
    driver = make_driver(dst=str(wt))
    ids = driver.revision_range(**kwargs)
    assert driver.log(**kwargs) == [driver._show_commit(i) for i in ids]


def test_merge_records_list_changes_against_each_parent(make_driver, history_remote, tmp_path):
    wc = clone(history_remote.url, tmp_path / "history")
    merge = make_driver(dst=str(wc)).log(limit=1, end_revision=history_remote.commits["merge"])[0]
    assert merge.message == "Merge branch 'feature'"
    assert merge.changed_paths == [DiffPath("feature.txt", "add"), DiffPath("a.txt", "mod")]


def test_log_asks_an_overriding_reader_per_commit(make_driver, dvcs, linear):
    asked = []

    class Host(dvcs.DvcsDriver):
        def _show_commit(self, revision, interval=180):
            asked.append(revision)
            return super()._show_commit(revision, interval)

    host = Host(make_driver(dst=str(linear[0])).parmes, stdout_filepath=None, stderr_filepath=None)
    assert [r.message for r in host.log(limit=2)] == ["five", "four"]
    assert asked == linear[1][:2:-1]


def test_empty_history_reads_no_commit(make_driver, replay, tmp_path):
    runner = replay(Reply(stdout=[]), Reply(stdout=[]))
    driver = make_driver(dst=str(tmp_path))
    assert driver.log(interval=5) == []
    assert driver.log(path="a.txt", interval=5) == []
    assert [c.kwargs["stdout_line_timeout"] for c in runner.calls] == [5, 5]
    assert [c.cmd[3:5] for c in runner.calls] == [["log", "-m"], ["log", "--full-diff"]]
    kw = runner.calls[0].kwargs
    assert kw["cwd"] == str(tmp_path) and kw["stdout_filepath"] is None and kw["stderr_filepath"] is None
    assert inherits_the_process_environment(kw) and "universal_newlines" not in kw


def test_range_lines_that_are_not_text_get_pythons_strip(make_driver, replay, tmp_path):
    # A runner handing over bytes must not have them read as str internals.
    replay(Reply(stdout=["root"]), Reply(stdout=[b" ab ", " cd ", "", b""]))
    assert make_driver(dst=str(tmp_path)).revision_range() == [b"ab", "cd", b""]


def test_log_of_more_commits_than_one_command_line_holds(make_driver, tmp_path, recording):
    n = 3000
    wt = gitrepos.make_worktree(tmp_path / "many")
    stream = []
    for i in range(n):
        message = "m%d\n" % i
        stream.append("commit refs/heads/master\nmark :%d\ncommitter C <c@x> %d +0000\ndata %d\n%s"
                      % (i + 1, 1700000000 + i, len(message), message))
        if i:
            stream.append("from :%d\n" % i)
        stream.append("M 644 inline f%d.txt\ndata 2\n%d\n\n" % (i, i % 10))
    subprocess.run(["git", "fast-import", "--quiet"], cwd=wt, input="".join(stream).encode(), check=True)
    driver = make_driver(dst=str(wt))
    records = driver.log()
    assert len(records) == n
    assert [(r.message, r.timestamp, r.changed_paths) for r in records[:: n - 1]] == [
        ("m%d" % (n - 1), 1700000000.0 + n - 1, [DiffPath("f%d.txt" % (n - 1), "add")]),
        ("m0", 1700000000.0, [DiffPath("f0.txt", "add")])]
    assert all(r.message == "m%d" % (n - 1 - k) for k, r in enumerate(records))
    assert len(recording.calls) == 1 and " log -m " in recording.lines[0]
    assert driver.log(path=".") == records and len(recording.calls) == 2


def test_path_limited_log_reads_its_merges_in_as_few_runs_as_command_lines_allow(make_driver, tmp_path, recording):
    n = 2600  # merges, each adding a file on both sides (in small directories: quick tree diffs)
    wt = gitrepos.make_worktree(tmp_path / "merges")
    stream = ["commit refs/heads/master\nmark :1\ncommitter C <c@x> 1700000000 +0000\ndata 5\nroot\n"
              "M 644 inline root.txt\ndata 2\nr\n\n"]
    head = 1
    for i in range(n):
        side, merge = 2 * i + 2, 2 * i + 3
        stream.append("commit refs/heads/side\nmark :%d\ncommitter C <c@x> %d +0000\ndata 2\ns\nfrom :%d\n"
                      "M 644 inline s/%d/%d.txt\ndata 2\ns\n\n" % (side, 1700000001 + 2 * i, head, i // 50, i))
        stream.append("commit refs/heads/master\nmark :%d\ncommitter C <c@x> %d +0000\ndata 3\nm%d\nfrom :%d\n"
                      "merge :%d\nM 644 inline f/%d/%d.txt\ndata 2\nf\nM 644 inline s/%d/%d.txt\ndata 2\ns\n\n"
                      % (merge, 1700000002 + 2 * i, i % 10, head, side, i // 50, i, i // 50, i))
        head = merge
    subprocess.run(["git", "fast-import", "--quiet"], cwd=wt, input="".join(stream).encode(), check=True)
    git("reset", "-q", "--hard", cwd=wt)
    driver = make_driver(dst=str(wt))
    records = driver.log(path=".")
    assert len(records) == 2 * n + 1
    newest = records[0]
    assert newest == driver._show_commit(newest.revision)
    f, s = "f/%d/%d.txt" % ((n - 1) // 50, n - 1), "s/%d/%d.txt" % ((n - 1) // 50, n - 1)
    assert newest.changed_paths == [DiffPath(f, "add"), DiffPath(s, "add"), DiffPath(f, "add")]
    shows = [line for line in recording.lines if " show " in line]
    assert 2 <= len(shows) <= 3 and all(len(line) < 128 * 1024 for line in shows)


@pytest.mark.parametrize("order, reverse, expected", [
    ([4, 3], False, [4, 3]),   # equal times keep their input order ...
    ([4, 3], True, [4, 3]),    # ... in both directions
    ([3, 4], True, [3, 4]),
    ([2, 0, 4, 1, 0], False, [0, 0, 1, 2, 4]),
    ([2, 0, 4, 1], True, [4, 2, 1, 0]),
])
def test_revision_sort(driver, linear, order, reverse, expected):
    ids = linear[1]
    assert driver.revision_sort([ids[i] for i in order], reverse=reverse) == [ids[i] for i in expected]


def test_revision_sort_keeps_the_given_names(driver):
    assert driver.revision_sort(iter(["HEAD", "first", "HEAD~1"])) == ["first", "HEAD", "HEAD~1"]
    assert driver.revision_sort([]) == []


def test_revision_lt(driver, linear):
    ids = linear[1]
    assert driver.revision_lt(ids[0], ids[2]) is True
    assert driver.revision_lt(ids[2], ids[0]) is False
    assert driver.revision_lt("HEAD", "HEAD") is False
    assert driver.revision_lt(ids[3], ids[4]) is False  # same commit time
