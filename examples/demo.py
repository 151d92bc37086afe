"""Clones a repository with DvcsDriver the way the host does, then prints what the driver reads.

    make demo                  # a small repository with a submodule, made here (offline)
    make demo ARGS=<url>       # any repository git can clone: its default branch, or "<url>#<branch>"

The modules come from the staging tree (STAGE_DIR, default build/stage): the installed extension
modules plus the stand-ins of the host's `_scmbase` and `subprocc`.
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.environ.get("STAGE_DIR") or os.path.join(HERE, "..", "build", "stage"))

from src._dvcsdriver import DvcsDriver  # noqa: E402
from src._scmbase import ScmParmes  # noqa: E402

# Fixed identity and dates for the commits of the repository the demo makes.
DEMO_GIT_ENV = {
    "GIT_AUTHOR_NAME": "Demo Author", "GIT_AUTHOR_EMAIL": "author@example.invalid",
    "GIT_COMMITTER_NAME": "Demo Committer", "GIT_COMMITTER_EMAIL": "committer@example.invalid",
    "GIT_AUTHOR_DATE": "1700000000 +0000", "GIT_COMMITTER_DATE": "1700000000 +0000",
}


def git(*args, cwd):
    subprocess.run(["git", *args], cwd=cwd, env={**os.environ, **DEMO_GIT_ENV}, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_local_repository(root):
    """Bare repositories `lib.git` and `app.git` under root; app holds lib as submodule "vendor/lib".
    Returns the file:// URL of app.git."""
    for name, files in (("lib", {"lib.c": "int lib(void) { return 42; }\n"}),
                        ("app", {"main.c": "int main(void) { return 0; }\n", "README.md": "# app\n"})):
        bare, work = os.path.join(root, name + ".git"), os.path.join(root, name)
        git("init", "-q", "--bare", "--initial-branch=master", bare, cwd=root)
        git("init", "-q", "--initial-branch=master", work, cwd=root)
        for path, text in files.items():
            with open(os.path.join(work, path), "w") as fh:
                fh.write(text)
        git("add", ".", cwd=work)
        git("commit", "-q", "-m", "%s: first version" % name, cwd=work)
        if name == "app":
            git("submodule", "add", "-q", "file://" + os.path.join(root, "lib.git"), "vendor/lib", cwd=work)
            git("commit", "-q", "-m", "app: add lib as a submodule", cwd=work)
        git("push", "-q", "file://" + bare, "master", cwd=work)
    return "file://" + os.path.join(root, "app.git")


def with_default_branch(url):
    """url with "#<branch>" naming the remote's default branch, when it names none itself (the driver
    would otherwise assume "master")."""
    if "#" in url:
        return url
    listing = subprocess.run(["git", "ls-remote", "--symref", "--", url, "HEAD"], capture_output=True, text=True,
                             env={**os.environ, "GIT_TERMINAL_PROMPT": "0"})
    for line in listing.stdout.splitlines():
        if line.startswith("ref: refs/heads/") and line.endswith("\tHEAD"):
            return "%s#%s" % (url, line[len("ref: refs/heads/"):-len("\tHEAD")])
    return url


def main(argv):
    with tempfile.TemporaryDirectory(prefix="dvcs-demo-") as tmp:
        if len(argv) > 1:
            url = with_default_branch(argv[1])
        else:
            # git refuses file:// submodules unless told otherwise; this process and its children only.
            os.environ.update({"GIT_CONFIG_COUNT": "1", "GIT_CONFIG_KEY_0": "protocol.file.allow",
                               "GIT_CONFIG_VALUE_0": "always"})
            os.mkdir(os.path.join(tmp, "remotes"))
            url = make_local_repository(os.path.join(tmp, "remotes"))
        working_copy = os.path.join(tmp, "checkout")
        driver = DvcsDriver(ScmParmes(url=url, dst=working_copy, username=None, password=None),
                            stdout_filepath=None, stderr_filepath=None)

        lines = driver.checkout()
        print("checkout of %s: %d lines from git clone" % (url, len(lines)))
        info = driver.info()
        print("info:       %r" % (info,))
        for sub in driver.get_submodule_infos():
            print("submodule:  %r" % (sub,))
        print("newest:     %r" % (driver._show_commit(info.commit_revision),))

        # The queries a scan makes next: history, what changed, who wrote which line.
        for entry in driver.log(limit=3):
            print("log:        %s %s" % (entry.revision[:12], entry.message))
        first = driver._first_revision()
        for changed in driver.diff_summarize(start_revision=first, end_revision=info.commit_revision):
            print("changed:    %-6s %s" % (changed.state, changed.path))
        files = driver.get_file_list()
        print("files:      %d, e.g. %s" % (len(files), ", ".join(files[:3])))
        if files:
            lines = driver.blame(files[0])
            if lines:
                print("blame:      %s line 1 by %s at %s" % (files[0], lines[0].author, lines[0].revision[:12]))
        __import__("linetally_demo").show(working_copy, tmp)
    __import__("jobpilot_demo").main()
    __import__("svn_demo").main()
    __import__("digest_demo").main()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
