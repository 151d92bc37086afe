"""CvcsDriver (src._cvcsdriver): check out a Subversion repository, then read its info, history and blame.

The repository is made here with `svnadmin create`, under a temporary directory, and reached over file://.
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.environ.get("STAGE_DIR") or os.path.join(HERE, "..", "..", "build", "stage"))

from src._cvcsdriver import CvcsDriver  # noqa: E402
from src._scmbase import ScmParmes  # noqa: E402


def make_repository(root):
    """A repository whose trunk holds src/main.c (revision 1); returns the file:// URL of trunk."""
    repo, seed = os.path.join(root, "repo"), os.path.join(root, "seed")
    subprocess.run(["svnadmin", "create", repo], check=True)
    os.makedirs(os.path.join(seed, "src"))
    with open(os.path.join(seed, "src", "main.c"), "w") as f:
        f.write("int main(void) {\n    return 0;\n}\n")
    # Its configuration and the user name it caches go to root, not to the user's ~/.subversion.
    subprocess.run(["svn", "import", "-q", "--config-dir", os.path.join(root, "svn-config"), "-m", "first version",
                    "--username", "ann", seed, "file://%s/trunk" % repo], check=True)
    return "file://%s/trunk" % repo


def main():
    with tempfile.TemporaryDirectory(prefix="svn-driver-") as tmp:
        url = make_repository(tmp)
        work = os.path.join(tmp, "work")

        parmes = ScmParmes(url=url, dst=work, username=None, password=None)
        driver = CvcsDriver(parmes, stdout_filepath=None, stderr_filepath=None)  # None: no command logs
        touched = driver.checkout()                      # [{'state', 'filepath', 'timestamp'}, ...]
        print("checked out r%s: %s" % (driver.latest_revision, [e["state"] for e in touched]))
        info = driver.info()                             # Info(url, commit_revision, commit_time, commit_author, branch)
        print("info:  %s r%s by %s" % (info.url, info.commit_revision, info.commit_author))
        for entry in driver.log(limit=5):                # LogInfo records, newest first
            print("log:   r%s %s %s" % (entry.revision, entry.author, entry.message))
        print("files: %s" % driver.get_file_list())      # paths relative to the working copy
        blame = driver.blame("src/main.c")               # relative to the working copy; one BlameInfo per line
        print("blame: src/main.c line 1 by %s in r%s" % (blame[0].author, blame[0].revision))

        assert driver.get_file_list() == ["src/main.c"] and blame[0].author == "ann"
    return 0


if __name__ == "__main__":
    sys.exit(main())
