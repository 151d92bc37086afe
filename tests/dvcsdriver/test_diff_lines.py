"""Line diffs: added and deleted line numbers, the diff text, per-file line counts of a commit."""
import os

import pytest

from src._scmbase import DiffInfo, DiffNumInfo, ScmCommandError
from tests.dvcsdriver import diff_repos
from tests.support import gitrepos
from tests.support.replay import Reply

GIT_HEADER = ["diff --git a/f b/f", "index 1111111..2222222 100644", "--- a/f", "+++ b/f"]


@pytest.fixture(scope="module")
def repo(tmp_path_factory, git_env):
    return diff_repos.build_diff_repo(gitrepos.GitRepoBuilder(tmp_path_factory.mktemp("diff_lines")))


@pytest.fixture
def driver(make_driver, repo):
    return make_driver(dst=repo.path)


@pytest.mark.parametrize("lines, add, delete", [
    pytest.param(["@@ -3,4 +3,5 @@", " a", "-b", "+x", "+y", " z"], [4, 5], [4], id="basic"),
    pytest.param(GIT_HEADER[:2] + ["new file mode 100644", "--- /dev/null", "+++ b/f", "@@ -0,0 +1,3 @@",
                                   "+a", "+b", "+c"], [1, 2, 3], [], id="new-file"),
    pytest.param(["deleted file mode 100644", "--- a/f", "+++ /dev/null", "@@ -1,2 +0,0 @@", "-a", "-b"],
                 [], [1, 2], id="deleted-file"),
    pytest.param(GIT_HEADER + ["@@ -10,2 +10,3 @@ int main()", " a", "+b", " c"], [11], [], id="function-context"),
    pytest.param(GIT_HEADER + ["@@ -2,3 +2,3 @@ x", " a", "-b", "+B", " c",
                               "@@ -20,2 +20,3 @@ y", " p", "+q", " r"], [3, 21], [3], id="several-hunks"),
    # Inside a hunk the counts decide: "--- sql" is the deleted line "-- sql", "+++ x" the added "++ x".
    pytest.param(GIT_HEADER + ["@@ -1,4 +1,3 @@", " x", "--- sql", " y", "-z", "+Z"], [3], [2, 4], id="sql-comment"),
    pytest.param(GIT_HEADER + ["@@ -1,2 +1,3 @@", " a", "+++ x", " b"], [2], [], id="added-plus-plus"),
    pytest.param(GIT_HEADER + ["@@ -1,2 +1,2 @@", " a", "-b", "\\ No newline at end of file", "+c",
                               "\\ No newline at end of file"], [2], [2], id="no-final-newline"),
    pytest.param(["0123456789abcdef0123456789abcdef01234567"] + GIT_HEADER + ["@@ -1 +1 @@", "-a", "+b"],
                 [1], [1], id="diff-tree-commit-line"),
    # A combined diff of a merge is numbered against the first parent.
    pytest.param(["diff --cc f", "index ee58e8a,3b6f40a..7308c1d", "--- a/f", "+++ b/f", "@@@ -1,4 -1,3 +1,4 @@@",
                  "  a", "- B1", " -B2", "++BX", "  c", " +d"], [2], [2], id="combined"),
    # Start lines are read as int() reads them; a count too large to be real leaves the hunk uncounted.
    pytest.param(["@@ -0000000000000000000003,1 +1_0,2 @@", "-a", "+b", "+c"], [10, 11], [3], id="int-forms"),
    pytest.param(["@@ -1,3777777777777777777777 +1,18446744073709551617 @@", " a", "-b", "+c"],
                 [2], [2], id="huge-count"),
])
def test_hunk_walker(driver, replay, lines, add, delete):
    replay(Reply(stdout=lines))
    assert driver.diff_lines("f", "a", "b") == DiffInfo(add=add, delete=delete)


@pytest.mark.parametrize("header, error, text", [
    ("@@ -x,1 +1 @@", ValueError, "invalid literal"),
    ("@@ -1,1", IndexError, "out of range"),
    ("@@ -1 +1000000000000000000 @@", ValueError, "out of range"),   # int() reads it; a line number cannot be it
    ("@@ -99999999999999999999999 +1 @@", ValueError, "out of range"),
])
def test_hunk_walker_bad_header(driver, replay, header, error, text):
    replay(Reply(stdout=[header, "+a"]))
    with pytest.raises(error, match=text):
        driver.diff_lines("f", "a", "b")


@pytest.mark.parametrize("start, tokens", [
    ("s1", "git diff --no-ext-diff s1 e1 -- f"),
    (None, "git diff-tree --cc --root e1 -- f"),
    ("", "git diff-tree --cc --root e1 -- f"),
])
def test_diff_command(driver, repo, replay, start, tokens):
    runner = replay(Reply(), Reply())
    driver.diff_lines(os.path.join(repo.path, "f"), start, "e1")
    driver.diff("f", start, "e1")
    for call in runner.calls:
        assert call.line.replace('"', "") == tokens
        assert call.kwargs["cwd"] == repo.path
        assert call.kwargs["universal_newlines"] is False
        assert call.kwargs["stdout_line_timeout"] is None


@pytest.mark.parametrize("name, start, end, add, delete", [
    ("query.sql", "root", "change", [3], [2, 4]),
    ("rewrite.txt", "root", "change", list(range(1, 13)), list(range(1, 13))),
    ("tail.txt", "root", "change", [2], [2]),
    ("later.txt", "root", "change", [1, 2], []),
    ("gone.txt", "root", "change", [], [1, 2]),
    ("src/many.c", "root", "change", [10, 26], [10]),
    ("data.bin", "root", "change", [], []),
    ("query.sql", None, "root", [1, 2, 3, 4], []),        # a root commit against the empty tree
    ("later.txt", None, "main", [3], []),                 # the change the commit brought
])
def test_diff_lines_real(driver, repo, name, start, end, add, delete):
    start = start and repo.commits[start]
    # The path may be absolute, also for a file the end revision no longer has.
    path = os.path.join(repo.path, name) if name == "gone.txt" else name
    assert driver.diff_lines(path, start, repo.commits[end]) == DiffInfo(add=add, delete=delete)


def test_diff_text(driver, repo):
    c = repo.commits
    text = driver.diff("src/many.c", c["root"], c["change"])
    expected = gitrepos.git("diff", c["root"], c["change"], "--", "src/many.c", cwd=repo.path)
    assert text == expected and not text.endswith("\n")
    assert text.count("\n@@ ") == 2 and "\n+line ten\n" in text
    assert driver.diff("keep.txt", c["root"], c["change"]) == ""


def test_diff_text_drops_empty_lines(driver, replay):
    replay(Reply(stdout=["", "diff --git a/f b/f", "", " ", "+x", ""]))
    assert driver.diff("f", "a", "b") == "diff --git a/f b/f\n \n+x"


def test_diff_include_externals_identity(make_driver, tmp_path, replay):
    wt = str(tmp_path)
    driver = make_driver(dst=wt)
    runner = replay(Reply(), Reply())
    driver.diff("sub/lib/deep/f.txt", "a", "b", include_externals=True)
    driver.diff("sub/lib/deep/f.txt", "a", "b", include_externals=1)
    (inside, plain) = runner.calls
    assert inside.kwargs["cwd"] == os.path.join(wt, "sub/lib/deep") and inside.cmd[-1] == '"f.txt"'
    assert plain.kwargs["cwd"] == wt and plain.cmd[-1] == '"sub/lib/deep/f.txt"'


def test_diff_inside_submodule(make_driver, submodule_repo):
    driver = make_driver(dst=submodule_repo.path)
    a = submodule_repo.a
    text = driver.diff("a/lib/deep/f.txt", a["a1"], a["a2"], include_externals=True)
    assert text.endswith("-f1\n+f2")
    with pytest.raises(ScmCommandError):  # the submodule's commits are unknown to the top repository
        driver.diff("a/lib/deep/f.txt", a["a1"], a["a2"], include_externals=1)


def test_unknown_revision_raises(driver):
    with pytest.raises(ScmCommandError):
        driver.diff_lines("query.sql", "0" * 40, "HEAD")


def test_numstat_parsing(driver, replay):
    runner = replay(Reply(stdout=[
        "", "12\t3\tsrc/x.txt", "-\t-\tdata.bin", "-\t-\tfile 12 3 x", "0\t0\told => new",
        '1\t0\t"\\303\\274 \\"q\\".txt"', "x 1\t2\ty"]))
    assert driver.diff_linenum("r1", path="src") == [
        DiffNumInfo(path="src/x.txt", add_num=12, del_num=3),
        DiffNumInfo(path="old => new", add_num=0, del_num=0),
        DiffNumInfo(path='\u00fc "q".txt', add_num=1, del_num=0),
    ]
    assert runner.calls[0].line == 'git show --numstat --format="%n" "r1" --no-merges -- "src"'
    assert runner.calls[0].kwargs["stdout_line_timeout"] == 180


def test_diff_linenum_real(driver, repo):
    c = repo.commits
    records = driver.diff_linenum(c["change"], path="rewrite.txt")
    assert records == [DiffNumInfo(path="rewrite.txt", add_num=12, del_num=12)]
    names = [r.path for r in driver.diff_linenum(c["change"])]
    assert "data.bin" not in names and "query.sql" in names  # the binary file has no counts
    assert driver.diff_linenum(c["merge"]) == []             # --no-merges
    assert driver.diff_linenum(c["merge"], include_merge=True) == [
        DiffNumInfo(path="side.txt", add_num=1, del_num=0)]


@pytest.fixture(scope="module")
def submodule_repo(tmp_path_factory, git_env):
    return diff_repos.build_submodule_diff_repo(gitrepos.GitRepoBuilder(tmp_path_factory.mktemp("sub_lines")))
