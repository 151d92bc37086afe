"""MergeUtil (util.forkpoint): where the commits of a branch that is to be merged begin, for an
incremental scan, and the parent of a commit.

The repository and its origin are made here, under a temporary directory (offline).
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.environ.get("STAGE_DIR") or os.path.join(HERE, "..", "..", "build", "stage"))

from util.forkpoint import MergeUtil  # noqa: E402

IDENTITY = {"GIT_AUTHOR_NAME": "Ann", "GIT_AUTHOR_EMAIL": "ann@example.invalid",
            "GIT_COMMITTER_NAME": "Ann", "GIT_COMMITTER_EMAIL": "ann@example.invalid"}


def git(work, *args):
    done = subprocess.run(["git", *args], cwd=work, env={**os.environ, **IDENTITY}, check=True,
                          capture_output=True, text=True)
    return done.stdout.strip()


def make_working_copy(root):
    """A clone of origin with master (one commit) and feature (two more), both pushed."""
    origin, work = os.path.join(root, "origin.git"), os.path.join(root, "work")
    git(root, "init", "-q", "--bare", "--initial-branch=master", origin)
    git(root, "clone", "-q", origin, work)
    git(work, "commit", "-q", "--allow-empty", "-m", "base")
    git(work, "push", "-q", "origin", "master")
    git(work, "checkout", "-q", "-b", "feature")
    for message in ("feature: part 1", "feature: part 2"):
        git(work, "commit", "-q", "--allow-empty", "-m", message)
    git(work, "push", "-q", "origin", "feature")
    return work


def main():
    with tempfile.TemporaryDirectory(prefix="start-revision-") as tmp:
        work = make_working_copy(tmp)
        part1 = git(work, "rev-parse", "feature~1")

        merge = MergeUtil()
        revision, skip_scan = merge.get_start_revision(work, "feature", "master")
        print("feature into master: start at %s, skip scan: %s" % (revision[:12], skip_scan))
        print("master into feature: %r" % (merge.get_start_revision(work, "master", "feature"),))  # (None, True)
        parent = merge.get_git_last_revision(work, revision)   # first parent, as text
        print("parent of the start: %s" % parent[:12])

        assert (revision, skip_scan) == (part1, False)
        assert merge.get_start_revision(work, "master", "feature") == (None, True)  # nothing to scan
        assert merge.get_start_revision(work, "master", "master") == (None, False)  # no such question
    return 0


if __name__ == "__main__":
    sys.exit(main())
