"""ls_tree(recursive=True) over a tree of 100k files against `git ls-tree -r HEAD` through the runner.

The repository is generated with git fast-import and cached under /tmp/bench-cache.
"""
import harness

FILES = 100_000


def _stream():
    """One commit holding FILES files in 500 directories (no checkout needed)."""
    stream = [b"blob\nmark :1\ndata 7\nint x;\n",
              b"commit refs/heads/master\ncommitter Bench <b@e> 1700000000 +0000\ndata 6\nbench\n"]
    stream += [b"M 100644 :1 src/d%03d/file_%06d.c\n" % (i % 500, i) for i in range(FILES)]
    return b"".join(stream) + b"\n"


def main():
    path = harness.cached_repository("ls-tree-100k", _stream, after=[["symbolic-ref", "HEAD", "refs/heads/master"]])
    driver = harness.driver_for(path)
    assert len(driver.ls_tree(recursive=True)) == FILES
    cmd = ["git", "ls-tree", "-r", '"HEAD"']
    harness.compare("ls_tree(recursive=True) 100k files vs git ls-tree -r",
                    lambda: driver.ls_tree(recursive=True),
                    lambda: harness.runner_floor(cmd, cwd=path),
                    lambda: harness.bare(" ".join(cmd), cwd=path), 1.3)


if __name__ == "__main__":
    main()
