"""A run that ends badly (a non-zero exit status, or killed by a signal) without an error line is no
success; the runs whose non-zero status is an ordinary answer keep that answer."""
import pytest

from src._scmbase import ScmCommandError, ScmRevisionNotFoundError
from tests.support import gitrepos
from tests.support.gitrepos import rev_parse
from tests.support.replay import MatchRunner, Reply
from tests.support.tools import wrap_tool

KILLED = r"(killed by signal 9|exited with status 137)"  # the tool itself, or the shell that ran it


@pytest.fixture
def answer(dvcs, monkeypatch):
    """answer(*rules) answers each run by MatchRunner(rules)."""
    def install(*rules):
        runner = MatchRunner(rules)
        monkeypatch.setattr(dvcs, "SubProcController", runner)
        return runner
    return install


@pytest.fixture
def driver(make_driver, tmp_path):
    (tmp_path / "wc" / ".git").mkdir(parents=True)
    return make_driver("https://host/r.git", dst=str(tmp_path / "wc"))


OFF = dict(enable_submodules=False, enable_lfs=False)


@pytest.mark.parametrize("call, match, status, words", [
    (lambda d: d.update(**OFF), " pull ", -9, "git pull"),
    (lambda d: d.update("v1", **OFF), " checkout ", 128, "git checkout"),
    (lambda d: d.checkout(**OFF), " clone ", 255, "git clone"),
    (lambda d: d.reset(enable_submodules=False), " reset ", 1, "git reset"),
    (lambda d: d.reset(), "foreach", 1, "git submodule foreach"),
    (lambda d: d._init_submodules(), " init", -9, "git submodule init"),
    (lambda d: d._update_submodule("s"), " update", 1, "git submodule update"),
    (lambda d: d._lfs_pull(), "lfs pull", 2, "git lfs pull"),
    (lambda d: d.log(), " log ", -9, "git log"),
    (lambda d: d.revision_range(), lambda line: "rev-list" in line and "--first-parent" not in line, -9,
     "git rev-list HEAD"),
    (lambda d: d.info(), " show ", -15, "git show"),
    (lambda d: d.get_file("a.txt", None, "out"), " show ", 255, "git show"),
    (lambda d: d.cat_file("a.txt", None), " show ", -9, "git show"),
    (lambda d: d.diff_summarize("a", "b"), " diff ", 128, "git diff"),
    (lambda d: d.diff_lines("a.txt", "a", "b"), " diff ", -9, "git diff"),
    (lambda d: d.blame("a.txt"), " blame ", -9, "git blame"),
    (lambda d: d.ls_tree(), " ls-tree ", -9, "git ls-tree"),
    (lambda d: d.get_file_list(), " ls-files", 1, "git ls-files"),
    (lambda d: d.get_uncommit_files(), " status ", -9, "git status"),
    (lambda d: d.get_external_files(), "foreach", -9, "git submodule foreach"),
    (lambda d: d.list_revisions("master"), "rev-list", 128, "git rev-list"),
    (lambda d: d.is_source_dir(), "rev-parse", -9, "git rev-parse"),
    (lambda d: d.set_credential_cache(), " config ", 255, "git config"),
])
def test_a_silent_failure_raises_the_plain_kind(driver, answer, call, match, status, words):
    answer((match, Reply(stdout=["0123abc"], returncode=status)))
    with pytest.raises(ScmCommandError) as info:
        call(driver)
    assert type(info.value) is ScmCommandError
    said = "killed by signal %d" % -status if status < 0 else "exited with status %d" % status
    assert str(info.value) == "%s %s" % (words, said)


def test_error_lines_still_decide_the_kind(driver, answer):
    answer((" show ", Reply(stderr=["fatal: bad object " + "a" * 40], returncode=128)))
    with pytest.raises(ScmRevisionNotFoundError, match="^fatal: bad object"):
        driver.cat_file("a.txt", "a" * 40)


def test_a_runner_without_an_exit_status_keeps_judging_by_lines(driver, answer):
    answer((" pull ", Reply(stdout=["Already up to date."], returncode=None)))
    assert driver.update(**OFF) == ["Already up to date."]


@pytest.mark.parametrize("call, match, reply, result", [
    # No origin URL: `git config --get` says nothing and exits 1.
    (lambda d: d._get_scm_url(), " config ", Reply(returncode=1), None),
    # Unsetting an entry that is not set exits 5.
    (lambda d: d.unset_credential_helper(), "--unset", Reply(returncode=5), None),
    # Histories without a common commit: no line, status 1.
    (lambda d: d.get_merge_revision("a", "b"), "merge-base", Reply(returncode=1), None),
    # Probes: any failure is the answer.
    (lambda d: d.check_auth(), "ls-remote", Reply(returncode=128), False),
    (lambda d: d.check_auth_with_cache(), "ls-remote", Reply(returncode=-9), False),
    (lambda d: d.check_versioned_file("a.txt"), "--error-unmatch",
     Reply(stderr=["error: pathspec 'a.txt' did not match any file(s) known to git"], returncode=1), False),
    (lambda d: d.check_versioned_file("a.txt"), "--error-unmatch", Reply(returncode=-9), False),
    # A pull with nothing to merge into HEAD: git's words, status 1; update() reads them.
    (lambda d: d._update(), " pull ", Reply(stdout=["You are not currently on a branch."], returncode=1),
     ["You are not currently on a branch."]),
    # An init whose error lines decide nothing.
    (lambda d: d._init_submodules(), " init", Reply(stdout=["fatal: no submodule mapping"], returncode=128), None),
])
def test_ordinary_non_zero_statuses(driver, answer, call, match, reply, result):
    answer((match, reply))
    assert call(driver) == result


@pytest.mark.parametrize("call, match, status, words", [
    (lambda d: d._get_scm_url(), " config ", -9, "git config killed by signal 9"),
    (lambda d: d.get_merge_revision("a", "b"), "merge-base", 128, "git merge-base exited with status 128"),
    (lambda d: d.check_auth(raise_exception=True), "ls-remote", 128, "git ls-remote exited with status 128"),
])
def test_other_statuses_of_those_runs_still_fail(driver, answer, call, match, status, words):
    answer((match, Reply(returncode=status)))
    with pytest.raises(ScmCommandError, match="^%s$" % words):
        call(driver)


# Real git, wrapped so that one step dies without a word.

def test_update_whose_pull_is_killed_is_no_update(make_driver, simple_remote, tmp_path, monkeypatch):
    bare = gitrepos.copy_bare(simple_remote.bare, tmp_path / "remote.git")
    url = gitrepos.file_url(bare)
    pusher = gitrepos.clone(url, tmp_path / "pusher")
    wt = gitrepos.clone(url, tmp_path / "wc")
    gitrepos.commit_files(pusher, {"new.txt": "new\n"}, "new work")
    gitrepos.push(pusher)
    wrap_tool(monkeypatch, tmp_path / "bin", "git", '*" pull -v origin"', "kill -9 $$")
    with pytest.raises(ScmCommandError, match="^git pull " + KILLED) as info:
        make_driver(url, dst=str(wt)).update()
    assert type(info.value) is ScmCommandError
    assert rev_parse(wt) == simple_remote.head


def test_a_log_that_dies_silently_gives_no_short_log(make_driver, clone, tmp_path, monkeypatch):
    # git log prints part of its newest commit, then dies of a signal no shell reports.
    wrap_tool(monkeypatch, tmp_path / "bin", "git", '*" log -m "*', '"$real" "$@" | head -3; kill -PIPE $$')
    with pytest.raises(ScmCommandError, match="^git log (killed by signal 13|exited with status 141)$"):
        make_driver(dst=str(clone)).log()


def test_first_revision_of_a_log_that_fails_silently_is_no_empty_range(make_driver, clone, tmp_path, monkeypatch):
    wrap_tool(monkeypatch, tmp_path / "bin", "git", '"log "*', "exit 1")
    with pytest.raises(ScmCommandError, match="^git log exited with status 1$") as info:
        make_driver(dst=str(clone)).get_branch_first_revision("HEAD~1", "HEAD")
    assert type(info.value) is ScmCommandError


def test_get_file_that_fails_silently_leaves_the_target(make_driver, clone, tmp_path, monkeypatch):
    target = tmp_path / "keep.txt"
    target.write_bytes(b"what was there\n")
    # A full disk: git writes part of the file and exits 255 without a line.
    wrap_tool(monkeypatch, tmp_path / "bin", "git", '"show "*', "printf partial; exit 255")
    with pytest.raises(ScmCommandError, match="^git show exited with status 255$"):
        make_driver(dst=str(clone)).get_file("README.md", None, str(target))
    assert target.read_bytes() == b"what was there\n"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["bin", "keep.txt", "wc"]
