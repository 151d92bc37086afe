"""The commit reader on a commit that touches 100k paths, against the same git show through the runner."""
import os

import harness

FILES = 100_000
FORMAT = '--format="-AUTHOR:%cn%n-EMAIL:%ce%n-TIME:%ct%n-MESSAGE:%s-----------"'


def _stream():
    """A root commit of FILES files, then a commit changing all."""
    names = [b"d%03d/f%06d.txt" % (i % 500, i) for i in range(FILES)]
    stream = [b"blob\nmark :1\ndata 4\none\n", b"blob\nmark :2\ndata 4\ntwo\n"]
    for mark, parent, blob, when in ((3, None, 1, 1700000000), (4, 3, 2, 1700000060)):
        stream.append(b"commit refs/heads/master\nmark :%d\ncommitter Bench (ci) <bench@example.com> %d +0000\n"
                      b"data 6\nbench\n" % (mark, when))
        if parent:
            stream.append(b"from :%d\n" % parent)
        stream.append(b"".join(b"M 644 :%d %s\n" % (blob, n) for n in names) + b"\n")
    return b"".join(stream)


def main():
    repo = harness.cached_repository("show_commit/wide", _stream)
    driver = harness.driver_for(repo)
    assert len(driver._show_commit("master").changed_paths) == FILES

    cmd = ["git", '--git-dir="%s"' % os.path.join(repo, ".git"), '--work-tree="%s"' % repo, "show", "-m", FORMAT,
           "--name-status", "--no-renames", "master"]
    harness.compare(
        "_show_commit, commit touching 100k paths",
        lambda: driver._show_commit("master"),
        lambda: harness.runner_floor(cmd, cwd=repo),
        lambda: harness.bare(" ".join(cmd), cwd=repo),
        target=1.5,
    )

