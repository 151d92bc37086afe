"""Calls that run git in a file's own directory (include_externals) never follow a committed link into
another repository on the machine."""
import os

import pytest

from src._scmbase import ScmPathNotExistError
from tests.support.gitrepos import commit_files, git, make_worktree, rev_parse


@pytest.fixture
def linked(tmp_path):
    """wc, whose name begins the other repository's (a string prefix test would let that one pass),
    commits `abs` and `rel` leading there and `inner` leading to its own dir/."""
    other = make_worktree(tmp_path / "wc-other")
    commit_files(other, {"secret.c": "SECRET-REPO\n"}, "other: one")
    commit_files(other, {"secret.c": "SECRET-REPO 2\n"}, "other: two")
    wc = make_worktree(tmp_path / "wc")
    first = commit_files(wc, {"dir/f.txt": "one\n"}, "wc: one")
    os.symlink(str(other), wc / "abs")
    os.symlink("../wc-other", wc / "rel")
    os.symlink("dir", wc / "inner")
    git("add", "abs", "rel", "inner", cwd=wc)
    second = commit_files(wc, {"dir/f.txt": "two\n"}, "wc: links")
    return wc, first, second


def ran_only_inside(recording, wc):
    real = os.path.realpath(wc)
    return all(os.path.commonpath([os.path.realpath(c.kwargs["cwd"]), real]) == real for c in recording.calls)


CALLS = {
    "get_file": lambda d, p, t: d.get_file(p, "HEAD", str(t), include_externals=True),
    "blame": lambda d, p, t: d.blame(os.path.join(d._working_path, p), include_externals=True),
    "diff": lambda d, p, t: d.diff(p, "HEAD~1", "HEAD", include_externals=True),
}


@pytest.mark.parametrize("link", ["abs", "rel"])
@pytest.mark.parametrize("call", CALLS.values(), ids=CALLS.keys())
def test_a_link_to_another_repository_is_refused_before_git_runs(make_driver, linked, recording, tmp_path,
                                                                 link, call):
    wc = linked[0]
    target = tmp_path / "out.txt"
    path = link + "/secret.c"
    with pytest.raises(ScmPathNotExistError, match="%s lies outside the working copy" % path):
        call(make_driver(dst=str(wc)), path, target)
    assert recording.calls == [] and not target.exists()


def test_a_link_that_stays_inside_keeps_working(make_driver, linked, tmp_path):
    wc, first, second = linked
    driver = make_driver(dst=str(wc))
    target = tmp_path / "out.txt"
    driver.get_file("inner/f.txt", "HEAD", str(target), include_externals=True)
    assert target.read_text() == "two\n"
    assert driver.diff("inner/f.txt", first, second, include_externals=True).endswith("-one\n+two")


def test_diff_summarize_refuses_a_past_submodule_where_a_link_leads_out(make_driver, linked, recording):
    # A past commit holds a submodule at out/sub; today out is a link to the other repository.
    wc = linked[0]
    other = wc.parent / "wc-other"
    (other / "sub").mkdir()
    git("update-index", "--add", "--cacheinfo", "160000,%s,out/sub" % rev_parse(other), cwd=wc)
    past = commit_files(wc, {}, "wc: submodule")
    git("rm", "-q", "--cached", "out/sub", cwd=wc)
    os.symlink(str(other), wc / "out")
    git("add", "out", cwd=wc)
    now = commit_files(wc, {}, "wc: link")
    with pytest.raises(ScmPathNotExistError, match="out/sub lies outside the working copy"):
        make_driver(dst=str(wc)).diff_summarize(start_revision=past, end_revision=now, include_externals=True)
    assert ran_only_inside(recording, wc)


def test_submodule_listing_refuses_a_path_through_a_link(make_driver, submodule_clone, tmp_path, recording):
    # .gitmodules of a later commit moves the initialised submodule y onto a link to another repository.
    top = submodule_clone
    other = make_worktree(tmp_path / "elsewhere")
    os.symlink(str(other), top / "lnk")
    git("config", "-f", ".gitmodules", "submodule.y.path", "lnk", cwd=top)
    # HEAD records y there too: without a gitlink at its path a configured submodule is none.
    git("update-index", "--add", "--cacheinfo", "160000,%s,lnk" % rev_parse(top / "y"), cwd=top)
    commit_files(top, {}, "top: y at lnk")
    with pytest.raises(ScmPathNotExistError, match="lnk lies outside the working copy"):
        make_driver(dst=str(top)).find_submodule_infos()
    assert ran_only_inside(recording, top)
