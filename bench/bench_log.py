"""log() over 10k commits, against one git log of the same commits through the runner."""
import os

import harness

COMMITS = 10_000
FORMAT = '--format="-AUTHOR:%cn%n-EMAIL:%ce%n-TIME:%ct%n-MESSAGE:%s-----------"'


def _stream():
    """COMMITS commits on master, each changing two files and adding one, with a merge of a side commit
    every 100 commits."""
    out, mark, head = [], 0, None
    for i in range(COMMITS):
        mark += 1
        when = 1700000000 + i * 60
        message = b"change %d\n" % i
        out.append(b"commit refs/heads/master\nmark :%d\ncommitter Bench <bench@example.com> %d +0000\ndata %d\n%s"
                   % (mark, when, len(message), message))
        if head:
            out.append(b"from :%d\n" % head)
        if i % 100 == 99:  # merge a side commit made on the previous head
            out.append(b"merge :%d\n" % side)
        out.append(b"M 644 inline src/m%02d.c\ndata 6\nv%04d\n" % (i % 50, i % 10000))
        out.append(b"M 644 inline docs/d%02d.txt\ndata 6\nv%04d\n" % (i % 30, i % 10000))
        out.append(b"M 644 inline add/f%05d.txt\ndata 2\nx\n\n" % i)
        head = mark
        if i % 100 == 98:
            mark += 1
            out.append(b"commit refs/heads/side\nmark :%d\ncommitter Bench <bench@example.com> %d +0000\n"
                       b"data 5\nside\nfrom :%d\nM 644 inline side/s%05d.txt\ndata 2\ns\n\n" % (mark, when + 1, head, i))
            side = mark
    return b"".join(out)


def main():
    repo = harness.cached_repository("log/history", _stream)
    driver = harness.driver_for(repo)
    records = driver.log()
    assert len(records) >= COMMITS

    cmd = ["git", '--git-dir="%s"' % os.path.join(repo, ".git"), '--work-tree="%s"' % repo, "log", "-m", FORMAT,
           "--name-status", "--no-renames", "HEAD"]
    harness.compare(
        "log(), 10k commits",
        lambda: driver.log(),
        lambda: harness.runner_floor(cmd, cwd=repo),
        lambda: harness.bare(" ".join(cmd), cwd=repo),
        target=2.0,
    )
