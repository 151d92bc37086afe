"""A revision argument is a revision only: a missing one that names a tracked file fails, and "HEAD"
stays the revision beside a file named HEAD."""
import pytest

from src._scmbase import DiffNumInfo, DiffPath, ScmCommandError, ScmRevisionNotFoundError
from tests.support.gitrepos import GitRepoBuilder

MISSING_ID = "1234567890abcdef1234567890abcdef12345678"


@pytest.fixture(scope="module")
def repo(tmp_path_factory, git_env):
    """c0 adds the files "feature", "HEAD" and "other"; c1 changes "feature" and "HEAD". No revision
    is named "feature"."""
    builder = GitRepoBuilder(tmp_path_factory.mktemp("names"))
    wt = builder.worktree("names")
    c0 = builder.commit(wt, {"feature": "f\n", "HEAD": "h\n", "other": "o\n"}, "c0")
    c1 = builder.commit(wt, {"feature": "f\nf2\n", "HEAD": "h2\n"}, "c1")
    return wt, c0, c1


@pytest.fixture
def driver(repo, make_driver):
    return make_driver(dst=str(repo[0]))


@pytest.mark.parametrize("name, kind", [("feature", ScmCommandError), (MISSING_ID, ScmRevisionNotFoundError)])
@pytest.mark.parametrize("call", [
    lambda d, r, c0: d.log(end_revision=r),
    lambda d, r, c0: d.log(start_revision=c0, end_revision=r),
    lambda d, r, c0: d.log(path="other", end_revision=r),
    lambda d, r, c0: d.revision_range(end_revision=r),
    lambda d, r, c0: d.get_parent_revision(r),
    lambda d, r, c0: d.get_revision_time(r),
    lambda d, r, c0: d.revision_lt(r, c0),
    lambda d, r, c0: d.revision_sort([r, c0]),
    lambda d, r, c0: d.list_revisions(r),
    lambda d, r, c0: d.diff_summarize(start_revision=c0, end_revision=r),
    lambda d, r, c0: d.diff_summarize_in_working_path(start_revision=r),
    lambda d, r, c0: d.diff_linenum(r),
    lambda d, r, c0: d.diff_lines("other", c0, r),
    lambda d, r, c0: d._show_commit(r),
])
def test_a_missing_revision_named_like_a_file_fails(driver, repo, call, name, kind):
    with pytest.raises(ScmCommandError) as info:
        call(driver, name, repo[1])
    assert type(info.value) is kind and name in str(info.value)


@pytest.mark.parametrize("call", [
    lambda d, c0: d.get_branch_first_revision("feature", c0),
    lambda d, c0: d.get_branch_first_revision(c0, "feature"),
    lambda d, c0: d.get_merge_revision("feature", None),
])
def test_a_missing_branch_named_like_a_file_fails(driver, repo, call):
    with pytest.raises(ScmCommandError, match="feature") as info:
        call(driver, repo[1])
    assert type(info.value) is ScmCommandError


def test_head_beside_a_file_named_head(driver, repo):
    _, c0, c1 = repo
    assert driver.revision_range() == [c1, c0]
    assert driver.revision_range(start_revision=c1) == [c1]
    assert [r.revision for r in driver.log()] == [c1, c0]
    assert [r.revision for r in driver.log(start_revision=c1, end_revision="HEAD")] == [c1]
    changed = [DiffPath("HEAD", "mod"), DiffPath("feature", "mod")]
    assert driver.diff_summarize(start_revision=c0) == changed
    assert driver.diff_summarize(start_revision=c0, end_revision="HEAD") == changed
    assert driver.diff_linenum("HEAD") == [DiffNumInfo(path="HEAD", add_num=1, del_num=1),
                                           DiffNumInfo(path="feature", add_num=1, del_num=0)]
    assert driver.get_parent_revision("HEAD") == c0
    assert driver._show_commit("HEAD").changed_paths == changed


def test_the_commands_without_a_separator_fail_beside_a_file_named_head(driver, repo):
    # As the help says: reset, and clean(force_reset=True) through it, and check_merged_revision.
    for call in (driver.reset, lambda: driver.clean(force_reset=True), lambda: driver.check_merged_revision(repo[1])):
        with pytest.raises(ScmCommandError, match="ambiguous argument 'HEAD'"):
            call()
