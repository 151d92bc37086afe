"""A run that ends badly (a non-zero exit status, or killed by a signal) without an error line is no
success; the probes answer such a failure as they answer any other."""
import pytest

from src._scmbase import ScmCommandError, ScmNetworkError
from tests.cvcsdriver.svn_history import history_url, history_wc  # noqa: F401
from tests.support.replay import MatchRunner, Reply
from tests.support.tools import wrap_tool

INFO = Reply(stdout=["Path: wc", "URL: file:///r/trunk", "Relative URL: ^/trunk", "Repository Root: file:///r",
                     "Revision: 7", "Last Changed Author: alice", "Last Changed Rev: 7",
                     "Last Changed Date: 2024-01-02 03:04:05 +0000 (Tue, 02 Jan 2024)"])
ENTRY = ["-" * 72, "r7 | alice | 2024-01-02 03:04:05 +0000 (Tue, 02 Jan 2024) | 1 line", "Changed paths:",
         "   M /trunk/a.txt", "", "seven"]


@pytest.fixture
def answer(cvcs, monkeypatch):
    """answer(*rules) answers each run by MatchRunner(rules); the info of the working copy answers."""
    def install(*rules):
        runner = MatchRunner(list(rules) + [("svn info", INFO)])
        monkeypatch.setattr(cvcs, "SubProcController", runner)
        return runner
    return install


@pytest.fixture
def driver(make_driver):
    return make_driver("file:///r/trunk")


@pytest.mark.parametrize("call, match, reply, words", [
    (lambda d: d.checkout(), "svn checkout", Reply(returncode=255), "svn checkout exited with status 255"),
    (lambda d: d.update(), "svn update", Reply(returncode=-9), "svn update killed by signal 9"),
    (lambda d: d.cleanup(), "svn cleanup", Reply(returncode=1), "svn cleanup exited with status 1"),
    (lambda d: d.info(), "svn info", Reply(stdout=INFO.stdout[:3], returncode=-9), "svn info killed by signal 9"),
    (lambda d: d.log(), "svn log", Reply(stdout=ENTRY, returncode=-9), "svn log killed by signal 9"),
    (lambda d: d.diff("a.txt", 1, 2), "svn diff", Reply(stdout=["Index: a.txt"], returncode=-9),
     "svn diff killed by signal 9"),
    (lambda d: d.diff_lines("a.txt", 1, 2), "svn diff", Reply(stdout=["@@ -1 +1 @@", "+x"], returncode=-9),
     "svn diff killed by signal 9"),
    (lambda d: d.diff_summarize(), "svn diff", Reply(stdout=["<?xml"], returncode=1),
     "svn diff exited with status 1"),
    (lambda d: d.blame("a.txt"), "svn blame", Reply(returncode=-15), "svn blame killed by signal 15"),
    (lambda d: d.get_uncommit_files(), "svn status", Reply(returncode=-9), "svn status killed by signal 9"),
    (lambda d: d.get_file_list(), "svn list", Reply(stdout=["a.txt"], returncode=-9), "svn list killed by signal 9"),
    (lambda d: d.ls_tree(), "svn list", Reply(returncode=1), "svn list exited with status 1"),
    (lambda d: d.cat_file("a.txt", 1), "svn cat", Reply(stdout=["one"], returncode=-9), "svn cat killed by signal 9"),
    (lambda d: d.get_file("a.txt", 1, "out"), "svn export", Reply(returncode=255),
     "svn export exited with status 255"),
])
def test_a_silent_failure_raises_the_plain_kind(driver, answer, call, match, reply, words):
    answer((match, reply))
    with pytest.raises(ScmCommandError) as info:
        call(driver)
    assert type(info.value) is ScmCommandError and str(info.value) == words


@pytest.mark.parametrize("call, result", [
    (lambda d: d.check_auth(), False),
    (lambda d: d.check_auth_with_cache(), False),
    (lambda d: d.is_source_dir(), False),
    (lambda d: d.check_versioned_file("a.txt", include_externals=True), False),
    (lambda d: d.check_merged_revision(7), True),
    (lambda d: d.list_revisions(), []),
])
def test_probes_answer_a_silent_failure_as_any_other(driver, answer, call, result):
    answer(("svn info", Reply(returncode=-9)), ("svn log", Reply(stdout=ENTRY, returncode=-9)))
    assert call(driver) == result


def test_error_lines_decide_first_and_diff_lines_still_ignores_them(driver, answer):
    answer(("svn update", Reply(stderr=["svn: E175002: Unexpected HTTP status 502 'Bad Gateway'"], returncode=1)),
           ("svn diff", Reply(stdout=["@@ -1 +1 @@", "+x"], stderr=["svn: E160013: path not found"], returncode=1)))
    with pytest.raises(ScmNetworkError):
        driver.update(retry_times=0)
    assert driver.diff_lines("a.txt", 1, 2).add == [1]


def test_a_runner_without_an_exit_status_keeps_judging_by_lines(driver, answer):
    answer(("svn update", Reply(stdout=["U    wc/a.txt"], returncode=None)))
    assert [f["filepath"] for f in driver.update()] == ["wc/a.txt"]


def test_get_file_whose_export_fails_silently_leaves_the_target(history_wc, tmp_path, monkeypatch):
    target = tmp_path / "keep.txt"
    target.write_bytes(b"what was there\n")
    wrap_tool(monkeypatch, tmp_path / "bin", "svn", '"export "*', "exit 255")
    with pytest.raises(ScmCommandError, match="^svn export exited with status 255$"):
        history_wc.get_file("a.txt", 1, str(target))
    assert target.read_bytes() == b"what was there\n"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["bin", "hwc", "keep.txt"]
