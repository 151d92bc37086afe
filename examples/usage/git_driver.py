"""DvcsDriver (src._dvcsdriver): clone a Git repository, then read its info, history, changes and blame.

The repository is made here, under a temporary directory, and reached over file:// (offline).
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.environ.get("STAGE_DIR") or os.path.join(HERE, "..", "..", "build", "stage"))

from src._dvcsdriver import DvcsDriver  # noqa: E402
from src._scmbase import ScmParmes  # noqa: E402

IDENTITY = {"GIT_AUTHOR_NAME": "Ann", "GIT_AUTHOR_EMAIL": "ann@example.invalid",
            "GIT_COMMITTER_NAME": "Ann", "GIT_COMMITTER_EMAIL": "ann@example.invalid"}


def make_repository(root):
    """A bare repository with two commits on master; returns its file:// URL."""
    work, bare = os.path.join(root, "seed"), os.path.join(root, "app.git")

    def git(*args):
        subprocess.run(["git", *args], cwd=work, env={**os.environ, **IDENTITY}, check=True, capture_output=True)

    os.mkdir(work)
    git("init", "-q", "--initial-branch=master")
    with open(os.path.join(work, "main.c"), "w") as f:
        f.write("int main(void) {\n    return 0;\n}\n")
    git("add", "main.c")
    git("commit", "-q", "-m", "first version")
    with open(os.path.join(work, "util.c"), "w") as f:
        f.write("int twice(int n) { return 2 * n; }\n")
    git("add", "util.c")
    git("commit", "-q", "-m", "add util.c")
    subprocess.run(["git", "clone", "-q", "--bare", work, bare], check=True, capture_output=True)
    return "file://" + bare


def main():
    with tempfile.TemporaryDirectory(prefix="git-driver-") as tmp:
        url = make_repository(tmp)
        work = os.path.join(tmp, "work")

        parmes = ScmParmes(url=url + "#master", dst=work, username=None, password=None)
        driver = DvcsDriver(parmes, stdout_filepath=None, stderr_filepath=None)  # None: no command logs
        lines = driver.checkout()                        # git clone's output lines
        info = driver.info()                             # Info(url, commit_revision, commit_time, commit_author, branch)
        print("checked out %s at %s (%d clone lines)" % (info.branch, info.commit_revision[:12], len(lines)))
        entries = driver.log(limit=5)                    # LogInfo records, newest first
        for entry in entries:
            print("log:   %s %s %s" % (entry.revision[:12], entry.message, [p.path for p in entry.changed_paths]))
        first = driver.start_revision                    # the first commit of HEAD's first-parent line
        for changed in driver.diff_summarize(start_revision=first, end_revision=info.commit_revision):
            print("diff:  %s %s" % (changed.state, changed.path))       # DiffPath('util.c', 'add')
        blame = driver.blame("main.c")                   # one BlameInfo per line of the file
        print("blame: main.c line 1 by %s at %s" % (blame[0].author, blame[0].revision[:12]))

        assert info.branch == "master" and len(blame) == 3
        assert driver.get_file_list() == ["main.c", "util.c"]
    return 0


if __name__ == "__main__":
    sys.exit(main())
