"""Diff queries on big changes: the line numbers of a 100k-line rewrite and the summary of a change that
touches 100k files, each against the same git command through the runner."""
import os

import harness

LINES = 100_000
FILES = 100_000


def _commit(ref, mark, parent, changes, when):
    head = f"commit {ref}\nmark :{mark}\ncommitter Bench <bench@example.com> {when} +0000\ndata 6\nbench\n"
    if parent:
        head += f"from :{parent}\n"
    return head.encode() + changes + b"\n"


def _blob(mark, data):
    return b"blob\nmark :%d\ndata %d\n" % (mark, len(data)) + data + b"\n"


def _rewrite_stream():
    """big.txt rewritten line by line."""
    old = "".join(f"old line {i}\n" for i in range(LINES)).encode()
    new = "".join(f"new line {i}\n" for i in range(LINES)).encode()
    return (_blob(1, old) + _blob(2, new)
            + _commit("refs/heads/master", 3, None, b"M 644 :1 big.txt\n", 1700000000)
            + _commit("refs/heads/master", 4, 3, b"M 644 :2 big.txt\n", 1700000060))


def _many_stream():
    """FILES files, all changed by the second commit."""
    names = [b"d%03d/f%06d.txt" % (i % 500, i) for i in range(FILES)]
    return (_blob(1, b"one\n") + _blob(2, b"two\n")
            + _commit("refs/heads/master", 3, None, b"".join(b"M 644 :1 %s\n" % n for n in names), 1700000000)
            + _commit("refs/heads/master", 4, 3, b"".join(b"M 644 :2 %s\n" % n for n in names), 1700000060))


def build():
    """The two repositories (made once): rewrite/ and many/."""
    return (harness.cached_repository("diff/rewrite", _rewrite_stream),
            harness.cached_repository("diff/many", _many_stream))


def main():
    rewrite, many = build()

    driver = harness.driver_for(rewrite)
    start, end = "master~1", "master"
    result = driver.diff_lines("big.txt", start, end)
    assert len(result.add) == LINES and len(result.delete) == LINES
    harness.compare(
        "diff_lines, 100k-line rewrite",
        lambda: driver.diff_lines("big.txt", start, end),
        lambda: harness.runner_floor(["git", "diff", start, end, "--", "big.txt"], cwd=rewrite),
        lambda: harness.bare(f"git diff {start} {end} -- big.txt", cwd=rewrite),
        target=1.2,
    )

    driver = harness.driver_for(many)
    assert len(driver.diff_summarize(start_revision=start, end_revision=end)) == FILES
    git_dir, work_tree = os.path.join(many, ".git"), many
    cmd = ["git", f"--git-dir={git_dir}", f"--work-tree={work_tree}", "diff", "--name-status", "--summary",
           "--no-renames", start, end]
    harness.compare(
        "diff_summarize, 100k changed files",
        lambda: driver.diff_summarize(start_revision=start, end_revision=end),
        lambda: harness.runner_floor(cmd, cwd=many),
        lambda: harness.bare(" ".join(cmd), cwd=many),
        target=1.3,
    )
