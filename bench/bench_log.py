"""log() over 10k small commits, against one git log of the same commits through the runner."""
import os

import harness

COMMITS = 10_000
FORMAT = '--format="-AUTHOR:%cn%n-EMAIL:%ce%n-TIME:%ct%n-MESSAGE:%s-----------"'


def _stream():
    """COMMITS commits on master, each changing one small file."""
    out = []
    for i in range(COMMITS):
        message = b"change %d\n" % i
        out.append(b"commit refs/heads/master\nmark :%d\ncommitter Bench <bench@example.com> %d +0000\ndata %d\n%s"
                   % (i + 1, 1700000000 + i * 60, len(message), message))
        if i:
            out.append(b"from :%d\n" % i)
        out.append(b"M 644 inline src/f%03d.c\ndata 6\nv%04d\n\n" % (i % 500, i))
    return b"".join(out)


def main():
    repo = harness.cached_repository("log/small-commits", _stream)
    driver = harness.driver_for(repo)
    records = driver.log()
    assert len(records) == COMMITS and all(len(r.changed_paths) == 1 for r in records)

    cmd = ["git", '--git-dir="%s"' % os.path.join(repo, ".git"), '--work-tree="%s"' % repo, "log", "-m", FORMAT,
           "--name-status", "--no-renames", "HEAD"]
    harness.compare(
        "log(), 10k small commits",
        lambda: driver.log(),
        lambda: harness.runner_floor(cmd, cwd=repo),
        lambda: harness.bare(" ".join(cmd), cwd=repo),
        target=2.0,
    )
    # With a path limit: one git log --full-diff run (and batched show runs for merges, none here).
    harness.compare(
        "log(path='src'), 10k small commits",
        lambda: driver.log(path="src"),
        lambda: harness.runner_floor(cmd + ["--", '"src"'], cwd=repo),
        lambda: harness.bare(" ".join(cmd + ["--", '"src"']), cwd=repo),
    )
