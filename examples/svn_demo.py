"""Checks out a small Subversion repository with CvcsDriver and prints what the driver reads.

Offline: the repository is made here with `svnadmin create` and reached over file://.
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.environ.get("STAGE_DIR") or os.path.join(HERE, "..", "build", "stage"))

from src._cvcsdriver import CvcsDriver  # noqa: E402
from src._scmbase import ScmParmes  # noqa: E402


def svn(*args):
    subprocess.run(list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_repository(root):
    """A repository with trunk/ holding two files; returns the file:// URL of trunk. svn's own runs
    here keep their configuration (and the user name they cache) in root, not in the user's
    ~/.subversion: the repository is gone after the demo."""
    repo = os.path.join(root, "repo")
    svn("svnadmin", "create", repo)
    url = "file://" + repo
    config = ["--config-dir", os.path.join(root, "svn-config")]
    svn("svn", "mkdir", "-q", *config, "-m", "layout", "--username", "demo", url + "/trunk", url + "/branches")
    src = os.path.join(root, "import")
    os.makedirs(os.path.join(src, "src"))
    for path, text in (("README.md", "# demo\n"), ("src/main.c", "int main(void) { return 0; }\n")):
        with open(os.path.join(src, path), "w") as fh:
            fh.write(text)
    svn("svn", "import", "-q", *config, "-m", "first version", "--username", "demo", src, url + "/trunk")
    return url + "/trunk"


def main():
    if not os.access("/usr/bin/svnadmin", os.X_OK):
        print("svn demo skipped: subversion is not installed")
        return 0
    with tempfile.TemporaryDirectory(prefix="cvcs-demo-") as tmp:
        url = make_repository(tmp)
        driver = CvcsDriver(ScmParmes(url=url, dst=os.path.join(tmp, "checkout"), username=None, password=None),
                            stdout_filepath=None, stderr_filepath=None)
        entries = driver.checkout()
        print("svn checkout of %s: %d touched paths" % (url, len(entries)))
        for entry in entries:
            print("  %-8s %s" % (entry["state"], os.path.relpath(entry["filepath"], driver.scm_dir)))
        info = driver.info()
        print("svn info:   %r" % (info,))
        print("latest:     r%s, reusable for %s/: %s" % (driver.latest_revision, url, driver.can_reuse_by(url + "/")))
        print("update:     %d touched paths" % len(driver.update()))
        # The queries a scan makes next: history, what changed, which files, who wrote which line.
        for entry in driver.log(limit=3):
            print("log:        r%s %s %s" % (entry.revision, entry.author, entry.message))
        for changed in driver.diff_summarize(url, start_revision=1, end_revision=driver.latest_revision):
            print("changed:    %-6s %s" % (changed.state, changed.path))
        files = driver.get_file_list()
        print("files:      %s" % ", ".join(files))
        lines = driver.blame(files[-1])
        print("blame:      %s line 1 by %s in r%s" % (files[-1], lines[0].author, lines[0].revision))
    return 0


if __name__ == "__main__":
    sys.exit(main())
