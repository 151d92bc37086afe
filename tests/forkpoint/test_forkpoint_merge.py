"""MergeUtil on a real working copy: start revisions, the retry over the local branch, the guards,
first parents."""
import platform

import pytest

from tests.support.replay import Reply
from tests.support.tools import wrap_tool
from util import forkpoint
from util.errcode import E_NODE_TASK_SCM_FAILED
from util.exceptions import NodeError

HYPHENS = "-" * 50

RANGE = "git log origin/{t}..{s} --oneline --pretty=format:'%H'"
# The runner gets the words, quotes removed.
WORDS = "git log origin/{t}..{s} --oneline --pretty=format:%H"


def start(repo, source, target):
    return forkpoint.MergeUtil().get_start_revision(str(repo.working_copy), source, target)


def test_feature_branch_starts_at_its_oldest_own_commit(merge_repo, recording, fp_log):
    first = merge_repo.commits["feature1"]
    assert start(merge_repo, "feature", "master") == (first, False)
    assert recording.lines == [WORDS.format(t="master", s="origin/feature")]
    assert recording.calls[0].kwargs["cwd"] == str(merge_repo.working_copy)
    assert fp_log() == [
        ("INFO", HYPHENS), ("INFO", "获取分支起始版本号:"),
        ("INFO", "run cmd: " + RANGE.format(t="master", s="origin/feature")),
        ("INFO", "stdout: " + first),
        ("INFO", "get mr source branch first commit: " + first), ("INFO", HYPHENS)]


def test_branch_without_own_commits_skips_the_scan(merge_repo, fp_log):
    assert start(merge_repo, "same", "master") == (None, True)
    assert start(merge_repo, "side", "master") == (None, True)  # merged already
    assert fp_log()[-2:] == [("INFO", "No diff between side and master."), ("INFO", HYPHENS)]


def test_ref_the_remote_lacks_is_retried_on_the_local_branch(merge_repo, recording, fp_log):
    assert start(merge_repo, "local-only", "master") == (merge_repo.commits["feature1"], False)
    assert recording.lines == [WORDS.format(t="master", s="origin/local-only"),
                               WORDS.format(t="master", s="local-only")]
    errors = [text for level, text in fp_log() if level == "ERROR"]
    assert len(errors) == 1
    assert errors[0].startswith("encounter error: ") and errors[0].endswith(", will retry...")
    assert "origin/local-only" in errors[0]


def test_second_failure_leaves_the_call(merge_repo, fp_log):
    with pytest.raises(NodeError) as info:
        start(merge_repo, "nowhere", "master")
    assert "nowhere" in info.value.msg
    assert fp_log()[-2][0] == "ERROR" and fp_log()[-1][1].startswith("run cmd: ")  # no closing line


@pytest.mark.parametrize("system", ["Linux", "Windows"])
def test_same_command_on_every_system(merge_repo, recording, monkeypatch, system):
    # No pipe: git's own exit status reaches the runner; the last line is taken in-process.
    monkeypatch.setattr(platform, "system", lambda: system)
    assert start(merge_repo, "feature", "master") == (merge_repo.commits["feature1"], False)
    assert recording.lines == [WORDS.format(t="master", s="origin/feature")]


def test_git_that_fails_silently_is_no_skip(merge_repo, tmp_path, monkeypatch, fp_log):
    wrap_tool(monkeypatch, tmp_path / "bin", "git", '"log "*', "exit 1")
    with pytest.raises(NodeError) as info:
        start(merge_repo, "feature", "master")
    failed = RANGE.format(t="master", s="feature") + " exited with status 1"  # the local branch's retry
    assert (info.value.code, info.value.msg) == (E_NODE_TASK_SCM_FAILED, failed)
    assert [text for level, text in fp_log() if level == "ERROR"] == [
        "encounter error: [2001] %s exited with status 1, will retry..." % RANGE.format(t="master", s="origin/feature")]


def test_silent_failure_over_the_remote_ref_is_retried_on_the_local_branch(merge_repo, tmp_path, monkeypatch,
                                                                           fp_log):
    wrap_tool(monkeypatch, tmp_path / "bin", "git", '"log origin/master..origin/local-only "*', "exit 1")
    assert start(merge_repo, "local-only", "master") == (merge_repo.commits["feature1"], False)
    assert ("ERROR", "encounter error: [2001] %s exited with status 1, will retry..."
            % RANGE.format(t="master", s="origin/local-only")) in fp_log()


@pytest.mark.parametrize("source, target", [
    ("master", "master"), (None, "master"), ("", "master"), ("feature", None), ("feature", ""),
    ("a;touch x", "master"), ("feature", "$(id)"), ("-x", "master"), ("#x", "master"),
    ("a b", "master"), ("a\u3000b", "master"), ("a\x7fb", "master"), ("a\x85b", "master"),
    ("a`b`", "master"), ("a~1", "master"), ("a^", "master"), ("a%b", "master"), ("a*", "master"),
])
def test_guards_return_before_anything_runs(replay, fp_log, source, target):
    runner = replay()
    assert forkpoint.MergeUtil().get_start_revision("/nowhere", source, target) == (None, False)
    assert runner.calls == [] and fp_log() == []


def test_every_white_space_character_is_refused(replay):
    import sys
    runner = replay()
    merge = forkpoint.MergeUtil()
    spaces = [chr(c) for c in range(sys.maxunicode + 1) if chr(c).isspace()]
    assert [s for s in spaces if merge.get_start_revision("/x", "a" + s, "b") != (None, False)] == []
    assert merge.get_git_last_revision("/x", "a\u2028") is None
    assert runner.calls == []


@pytest.mark.parametrize("name", ["feat/a.b_c+d@e,f:g=h", "x-y#z", "功能/分支", 42])
def test_allowed_names_reach_git_as_written(replay, name):
    runner = replay(Reply(stdout=["abc"]))
    assert forkpoint.MergeUtil().get_start_revision("/repo", name, "master") == ("abc", False)
    assert runner.calls[0].cmd[2] == "origin/master..origin/%s" % name


@pytest.mark.parametrize("last_line, level, message", [
    ("", "ERROR", "get mr source branch first commit failed: "),
    ("abc def", "ERROR", "get mr source branch first commit failed: abc def"),
])
def test_unusable_last_line(replay, fp_log, last_line, level, message):
    replay(Reply(stdout=["x", last_line]))
    assert forkpoint.MergeUtil().get_start_revision("/repo", "f", "m") == (None, False)
    assert fp_log()[-2:] == [(level, message), ("INFO", HYPHENS)]


def test_private_helpers():
    merge = forkpoint.MergeUtil()
    assert merge._MergeUtil__revision_is_valid(" abc\n") is True
    assert [merge._MergeUtil__revision_is_valid(v) for v in (None, "", " ", "a b")] == [False] * 4


def test_first_parent_of_a_merge(merge_repo, recording, fp_log):
    merge = forkpoint.MergeUtil()
    c = merge_repo.commits
    assert merge.get_git_last_revision(str(merge_repo.working_copy), c["merge"]) == c["main2"]
    assert recording.lines == ["git log --pretty=%P -n1 " + c["merge"]]
    assert merge.get_git_last_revision(str(merge_repo.working_copy), c["feature2"]) == c["feature1"]


@pytest.mark.parametrize("revision, error", [
    ("root", "list index out of range"),
    ("0" * 40, "[2001] fatal: bad object"),
    (7, "can only concatenate str"),
])
def test_last_revision_failures_log_and_answer_none(merge_repo, fp_log, revision, error):
    revision = merge_repo.commits.get(revision, revision)
    assert forkpoint.MergeUtil().get_git_last_revision(str(merge_repo.working_copy), revision) is None
    level, text = fp_log()[-1]
    assert level == "ERROR" and text.startswith("get lastest revision before %s failed: " % revision)
    assert error in text


@pytest.mark.parametrize("revision", ["", "-p", "HEAD;id", "a b"])
def test_last_revision_guards_run_nothing(replay, fp_log, revision):
    runner = replay()
    assert forkpoint.MergeUtil().get_git_last_revision("/repo", revision) is None
    assert runner.calls == [] and fp_log() == []


@pytest.mark.parametrize("revision", [None, False])
def test_last_revision_that_is_no_text_runs_nothing_and_logs_it(replay, fp_log, revision):
    runner = replay()
    assert forkpoint.MergeUtil().get_git_last_revision("/repo", revision) is None
    assert runner.calls == []
    assert fp_log() == [("ERROR", 'get lastest revision before %s failed: can only concatenate str (not "%s") to str'
                         % (revision, type(revision).__name__))]
