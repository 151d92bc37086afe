"""A working path without its own .git that lies inside another repository: no query may read or write
the repository around it."""
import pytest

from src._scmbase import ScmCommandError
from tests.support.gitrepos import commit_files, git, make_worktree, rev_parse


@pytest.fixture
def nested(tmp_path):
    """An outer repository with a.txt and the plain directory inner/ (no .git) inside it."""
    outer = make_worktree(tmp_path / "outer")
    commit_files(outer, {"a.txt": "outer secret\n", "inner/b.txt": "b\n"}, "outer")
    git("remote", "add", "origin", "https://example.invalid/outer.git", cwd=outer)
    return outer, outer / "inner"


CALLS = {
    "cat_file": lambda d, t: d.cat_file("a.txt", None),
    "cat_file up": lambda d, t: d.cat_file("../a.txt", "HEAD"),
    "get_file": lambda d, t: d.get_file("a.txt", None, str(t)),
    "get_file in submodule form": lambda d, t: d.get_file("b.txt", None, str(t), include_externals=True),
    "ls_tree": lambda d, t: d.ls_tree(),
    "ls_tree below": lambda d, t: d.ls_tree(path=str(d._working_path)),
    "submodule urls": lambda d, t: d._get_submodule_urls(),
    "path prefix": lambda d, t: d._get_path_prefix_with_src_root(d._working_path),
    "current revision": lambda d, t: d._current_revision(),
    "merge base": lambda d, t: d.get_merge_revision("HEAD", None),
    "parent revision": lambda d, t: d.get_parent_revision("HEAD"),
    "set origin": lambda d, t: d._set_scm_url("https://example.invalid/other.git"),
    "reset": lambda d, t: d.reset(),
    "uncommitted files": lambda d, t: d.get_uncommit_files(),
}


@pytest.mark.parametrize("call", CALLS.values(), ids=CALLS.keys())
def test_no_query_reaches_the_enclosing_repository(make_driver, nested, tmp_path, call):
    outer, inner = nested
    (outer / "a.txt").write_text("changed in the work tree\n")
    head, config = rev_parse(outer), (outer / ".git" / "config").read_bytes()
    target = tmp_path / "out.txt"
    with pytest.raises(ScmCommandError, match="(not|inside) a git repository"):
        call(make_driver(dst=str(inner)), target)
    assert not target.exists() or target.read_bytes() == b""
    assert rev_parse(outer) == head and (outer / ".git" / "config").read_bytes() == config
    assert (outer / "a.txt").read_text() == "changed in the work tree\n"


def test_a_working_copy_inside_another_repository_still_answers_for_itself(make_driver, nested):
    outer, inner = nested
    own = make_worktree(inner / "own")
    commit_files(own, {"a.txt": "own\n"}, "own")
    driver = make_driver(dst=str(own))
    assert driver.cat_file("a.txt", None) == "own"
    assert [e["path"] for e in driver.ls_tree()] == ["a.txt"]
