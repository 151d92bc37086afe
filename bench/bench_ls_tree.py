"""ls_tree(recursive=True) over a tree of 100k files against `git ls-tree -r HEAD` through the runner.

The repository is generated with git fast-import and cached under /tmp/bench-cache.
"""
import os
import subprocess

import harness
from src import _dvcsdriver
from src._scmbase import ScmParmes

CACHE = "/tmp/bench-cache"
FILES = 100_000


def _repository(path):
    """A repository whose one commit holds FILES files in 500 directories (no checkout needed)."""
    done = os.path.join(path, ".git", "bench-ready")
    if os.path.exists(done):
        return path
    subprocess.run(["rm", "-rf", path], check=True)
    os.makedirs(path)
    subprocess.run(["git", "init", "-q", path], check=True)
    stream = [b"blob\nmark :1\ndata 7\nint x;\n",
              b"commit refs/heads/master\ncommitter Bench <b@e> 1700000000 +0000\ndata 6\nbench\n"]
    stream += [b"M 100644 :1 src/d%03d/file_%06d.c\n" % (i % 500, i) for i in range(FILES)]
    subprocess.run(["git", "fast-import", "--quiet"], cwd=path, input=b"".join(stream) + b"\n", check=True)
    subprocess.run(["git", "symbolic-ref", "HEAD", "refs/heads/master"], cwd=path, check=True)
    open(done, "w").close()
    return path


def main():
    path = _repository(os.path.join(CACHE, "ls-tree-100k"))
    driver = _dvcsdriver.DvcsDriver(ScmParmes(url="", dst=path), stdout_filepath=None, stderr_filepath=None)
    assert len(driver.ls_tree(recursive=True)) == FILES
    cmd = ["git", "ls-tree", "-r", '"HEAD"']
    harness.compare("ls_tree(recursive=True) 100k files vs git ls-tree -r",
                    lambda: driver.ls_tree(recursive=True),
                    lambda: harness.runner_floor(cmd, cwd=path),
                    lambda: harness.bare(" ".join(cmd), cwd=path), 1.3)


if __name__ == "__main__":
    main()
