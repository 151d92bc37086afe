"""Submodules that .gitmodules names are fetched whatever stray gitlinks or entries stand beside them."""
import logging
import os

import pytest

from tests.support import gitrepos
from tests.support.gitrepos import git


def publish(builder, name, submodules=(), orphan=None, stale=False):
    """A pushed repository `name` with `submodules` ((path, url) pairs); `orphan`: a nested repository
    added with plain `git add`, a gitlink that .gitmodules does not name; `stale`: a .gitmodules entry
    "gone" with no gitlink."""
    bare = builder.bare(name)
    wt = builder.worktree(name, origin=gitrepos.file_url(bare))
    builder.commit(wt, {name + ".txt": name + "\n"}, name)
    for path, url in submodules:
        gitrepos.add_submodule(wt, url, path)
    if orphan:
        gitrepos.make_worktree(wt / orphan)
        gitrepos.commit_files(wt / orphan, {"o.txt": "o\n"}, "orphan")
        git("add", orphan, cwd=wt)
    if stale:
        git("config", "-f", ".gitmodules", "submodule.gone.path", "gone", cwd=wt)
        git("config", "-f", ".gitmodules", "submodule.gone.url", gitrepos.file_url(builder.root / "gone.git"), cwd=wt)
        git("add", ".gitmodules", cwd=wt)
    builder.commit(wt, {}, "submodules")
    gitrepos.push(wt)
    return gitrepos.file_url(bare)


@pytest.mark.parametrize("orphan, nested, stale", [
    ("a-orphan", False, False),  # sorts before vendor/lib: git's init stops there
    ("z-orphan", False, False),
    ("a-orphan", True, False),
    ("z-orphan", True, False),
    (None, False, True),         # a stale entry changes nothing
    ("a-orphan", False, True),
])
def test_checkout_fetches_every_named_submodule(make_driver, git_repo_builder, tmp_path, caplog, recording, orphan,
                                                nested, stale):
    b = git_repo_builder
    lib = publish(b, "lib")
    url = publish(b, "mid" if nested else "top", [("vendor/lib", lib)], orphan, stale)
    if nested:
        url = publish(b, "top", [("mid", url)])
    prefix = "mid/" if nested else ""
    wt = tmp_path / "wc"
    driver = make_driver(url, dst=str(wt))
    caplog.set_level(logging.INFO, logger="dvcsdriver")

    driver.checkout()

    assert (wt / prefix / "vendor" / "lib" / "lib.txt").read_text() == "lib\n"
    containing = str(wt / "mid") if nested else str(wt)
    inits = [c.line for c in recording.calls if "submodule init" in c.line and c.kwargs["cwd"] == containing]
    stray = [r for r in caplog.records if r.name == "dvcsdriver" and r.levelno >= logging.WARNING]
    if orphan:
        # It cannot be fetched (no URL) and stays empty, named once.
        assert os.listdir(wt / prefix / orphan) == []
        # git's init stopped there, so the named ones were initialised by path, taken literally.
        assert inits == ["git submodule init 2>&1", 'git --literal-pathspecs submodule init -- "vendor/lib" 2>&1']
        assert [r.getMessage() for r in stray] == [
            "gitlink without a .gitmodules entry, not fetched: " + prefix + orphan]
    else:
        assert stray == [] and inits == ["git submodule init 2>&1"]
    assert not (wt / "gone").exists()
    assert git("config", "--get-regexp", "^submodule[.]", cwd=containing).splitlines() == [
        "submodule.vendor/lib.active true", "submodule.vendor/lib.url " + lib]
    expected = ["mid", "mid/vendor/lib"] if nested else ["vendor/lib"]
    assert [info.path for info in driver.get_submodule_infos()] == expected


def test_update_reset_fails_on_a_stray_gitlink_as_its_help_says(make_driver, git_repo_builder, tmp_path):
    from src._dvcsdriver import DvcsDriver
    from src._scmbase import ScmCommandError
    b = git_repo_builder
    url = publish(b, "top", [("vendor/lib", publish(b, "lib"))], "a-orphan")
    wt = tmp_path / "wc"
    driver = make_driver(url, dst=str(wt))
    driver.checkout()
    # git submodule foreach stops at the gitlink that has no URL; without the reset update goes on.
    with pytest.raises(ScmCommandError, match="No url found for submodule path 'a-orphan' in .gitmodules"):
        driver.update()
    driver.update(enable_reset=False)
    assert (wt / "vendor" / "lib" / "lib.txt").read_text() == "lib\n"
    help_text = " ".join(DvcsDriver.update.__doc__.split())
    assert "submodule reset (enable_reset with enable_submodules) fails on it" in help_text
