"""`make demo` (examples/demo.py) and the Subversion usage example leave the user's home as they found
it: their own svn runs keep their configuration in their temporary directory, and their git runs, the
drivers' and the other tools write nothing there."""
import hashlib
import os
import stat
import subprocess
import sys

import pytest

from tests.conftest import REPO, STAGE
from tests.support.tools import require_tools


def listing(home, times=True):
    """{path below home: what stands there}: type and mode, a file's size and content, a link's text,
    and (with times) every modification time, a directory's too (an entry added and removed again)."""
    found = {}
    for top, dirs, files in os.walk(home):
        for name in dirs + files:
            path = os.path.join(top, name)
            st = os.lstat(path)
            entry = [stat.S_IFMT(st.st_mode), stat.S_IMODE(st.st_mode)]
            if stat.S_ISREG(st.st_mode):
                with open(path, "rb") as f:
                    entry += [st.st_size, hashlib.sha256(f.read()).hexdigest()]
            elif stat.S_ISLNK(st.st_mode):
                entry.append(os.readlink(path))
            if times:
                entry.append(st.st_mtime_ns)
            found[os.path.relpath(path, home)] = entry
    if times:
        found["."] = os.lstat(home).st_mtime_ns
    return found


def user_env(home):
    """The test's environment as a user's shell has it: HOME the given one, nothing of the session's
    git set-up (GIT_*, XDG_*), so git, svn and ssh find their user files in that home alone."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(("GIT_", "XDG_", "SSH_"))}
    env.update(HOME=str(home), STAGE_DIR=str(STAGE))
    return env


def svn_first_run(home):
    """What svn makes in a home on its first run there, whatever it is asked: its configuration
    templates and empty credential stores."""
    subprocess.run(["svn", "--version", "--quiet"], env=user_env(home), check=True, stdout=subprocess.DEVNULL)


@pytest.mark.timeout(300)
@pytest.mark.parametrize("script, home_kind", [
    ("demo.py", "lived-in"),
    ("demo.py", "empty"),
    ("usage/svn_driver.py", "lived-in"),
])
def test_demo_leaves_home_as_found(tmp_path, script, home_kind):
    require_tools("git", "svn", "svnadmin", "cloc")
    home = tmp_path / "home"
    home.mkdir()
    if home_kind == "lived-in":
        svn_first_run(home)
        (home / ".gitconfig").write_text("[user]\n\tname = Someone\n\temail = someone@example.invalid\n")
    before = listing(home)
    done = subprocess.run([sys.executable, str(REPO / "examples" / script)], cwd=tmp_path, env=user_env(home),
                          capture_output=True, text=True, timeout=240)
    assert done.returncode == 0, done.stdout + done.stderr
    assert "file://" in done.stdout
    if home_kind == "lived-in":
        assert listing(home) == before
        return
    # In a home svn has never run in, the driver's own queries (svn info, log, ...) run svn as it
    # stands, and svn makes its templates there as on any first run; nothing else may appear, and no
    # credential store holds an entry (the demo's "demo" user name is cached in its own directory).
    fresh = tmp_path / "fresh"
    fresh.mkdir()
    svn_first_run(fresh)
    assert listing(home, times=False) in ({}, listing(fresh, times=False))
