"""A submodule the superproject removes while it adds another: update goes on as plain git does.

git leaves a removed submodule's URL in the working copy's configuration; the submodule listing
reads that configuration, and must not take the entry for a submodule that is still there.
"""
import os

import pytest

from tests.support import gitrepos
from tests.support.gitrepos import git


def publish(builder, name, submodules=()):
    """A pushed repository `name` holding `submodules` ((path, url) pairs); returns its work tree."""
    wt = builder.worktree(name, origin=gitrepos.file_url(builder.bare(name)))
    builder.commit(wt, {name + ".txt": name + "\n"}, name)
    for path, url in submodules:
        gitrepos.add_submodule(wt, url, path)
    builder.commit(wt, {}, "submodules")
    gitrepos.push(wt)
    return wt


def origin(wt):
    return git("remote", "get-url", "origin", cwd=wt)


def pin(builder, wt, path):
    """Moves the submodule at `path` of `wt` to its remote's head and pushes that."""
    git("submodule", "update", "-q", "--remote", "--", path, cwd=wt)
    git("add", "--", path, cwd=wt)
    builder.commit(wt, {}, "pin " + path)
    gitrepos.push(wt)


def state(tree):
    """What git shows of a working copy: each submodule's status (commit, path) at every depth, and
    every file outside git's own with its content."""
    status = [line.split()[:2] for line in git("submodule", "status", "--recursive", cwd=tree).splitlines()]
    files = {}
    for directory, dirs, names in os.walk(tree):
        dirs[:] = [d for d in dirs if d != ".git"]
        for name in names:
            if name != ".git":
                path = os.path.join(directory, name)
                with open(path, "rb") as fh:
                    files[os.path.relpath(path, tree)] = fh.read()
    return status, files


def plain_update(tree):
    git("pull", "-q", cwd=tree)
    git("submodule", "update", "-q", "--init", "--recursive", cwd=tree)


@pytest.mark.parametrize("nested", [False, True], ids=["top", "nested"])
@pytest.mark.parametrize("reset", [True, False], ids=["reset", "no-reset"])
def test_update_after_upstream_removes_a_submodule_and_adds_another(make_driver, git_repo_builder, tmp_path, nested,
                                                                    reset):
    b = git_repo_builder
    lib, new = publish(b, "lib"), publish(b, "new")
    container = publish(b, "mid" if nested else "top", [("vendor/lib", origin(lib))])
    top = publish(b, "top", [("mid", origin(container))]) if nested else container
    prefix = "mid/" if nested else ""
    wt, plain = tmp_path / "wc", tmp_path / "plain"
    driver = make_driver(origin(top), dst=str(wt))
    driver.checkout()
    gitrepos.clone(origin(top), plain)
    git("submodule", "update", "-q", "--init", "--recursive", cwd=plain)
    assert (wt / prefix / "vendor" / "lib" / "lib.txt").is_file() and state(wt) == state(plain)
    first = gitrepos.rev_parse(top)

    # Upstream, vendor/lib goes and vendor/new comes, in the same commit.
    git("rm", "-q", "vendor/lib", cwd=container)
    gitrepos.add_submodule(container, origin(new), "vendor/new")
    b.commit(container, {}, "vendor/lib out, vendor/new in")
    gitrepos.push(container)
    if nested:
        pin(b, top, "mid")

    for content in ("new\n", "newer\n"):
        if content == "newer\n":  # the second update has something to fetch as well
            b.commit(new, {"new.txt": content}, "newer")
            gitrepos.push(new)
            pin(b, container, "vendor/new")
            if nested:
                pin(b, top, "mid")
        driver.update(enable_reset=reset)
        plain_update(plain)
        assert (wt / prefix / "vendor" / "new" / "new.txt").read_text() == content
        assert state(wt) == state(plain)
        infos = driver.get_submodule_infos()
        assert [i.path for i in infos] == (["mid", "mid/vendor/new"] if nested else ["vendor/new"])
        assert infos[-1].revision == gitrepos.rev_parse(new)
        external = driver.get_external_files()
        assert prefix + "vendor/new/new.txt" in external and not any("vendor/lib" in f for f in external)
        assert external == make_driver(dst=str(plain)).get_external_files()

    # The removed submodule's URL stays configured, as plain git leaves it, and serves again where a
    # revision has it: back to the first one.
    for tree in (wt, plain):
        assert git("config", "submodule.vendor/lib.url", cwd=tree / prefix) == origin(lib)
    driver.update(revision=first, enable_reset=reset)
    git("checkout", "-q", first, cwd=plain)
    git("submodule", "update", "-q", "--init", "--recursive", cwd=plain)
    assert state(wt) == state(plain)
    assert [i.path for i in driver.get_submodule_infos()] == (["mid", "mid/vendor/lib"] if nested else ["vendor/lib"])
