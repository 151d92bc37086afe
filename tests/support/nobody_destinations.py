"""Destinations only a non-root process meets, for get_file of either driver: it must succeed or fail
where `tool > to_path` would. A child process that drops to the user nobody makes its own repository
and calls get_file (tests/support/nobody_get_file.py); skipped where the test is not root, or where
nobody cannot run the interpreter or read the staged modules.

    def test_...(tmp_path):
        check_destinations_as_nobody("git")
"""
import errno
import json
import os
import pwd
import shutil
import stat
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

from tests.support.destinations import old_file

NEW = b"new content\n"
CHILD = Path(__file__).with_name("nobody_get_file.py")


def _state(path):
    st = os.lstat(path)
    return st.st_ino, st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode), path.read_bytes()


def check_destinations_as_nobody(driver):
    if os.geteuid() != 0:
        pytest.skip("only root can drop to nobody")
    nobody = pwd.getpwnam("nobody")
    uid, gid = nobody.pw_uid, nobody.pw_gid
    # Below /tmp, not the test's own temporary directory: nobody must reach every directory on the way.
    base = Path(tempfile.mkdtemp(prefix="get-file-as-nobody-"))
    try:
        base.chmod(0o755)
        home, locked, sticky = base / "home", base / "locked", base / "sticky"
        for directory, mode, owner in ((home, 0o700, (uid, gid)), (locked, 0o755, (0, 0)), (sticky, 0o1777, (0, 0))):
            directory.mkdir()
            os.chown(directory, *owner)
            directory.chmod(mode)
        (home / "tmp").mkdir()
        os.chown(home / "tmp", uid, gid)
        writable_in_locked = old_file(locked / "out.txt", 0o644, (uid, gid))
        others_in_sticky = old_file(sticky / "out.txt", 0o666, (0, 0))
        read_only = old_file(home / "read-only.txt", 0o444, (uid, gid))
        before = {path: _state(path) for path in (writable_in_locked, others_in_sticky, read_only)}
        cases = {
            # No file can be made beside it: written in place after the run.
            "writable file in a directory nobody cannot write": ("a.txt", str(writable_in_locked)),
            # The rename over someone else's file in a sticky directory is refused: written in place.
            "someone else's file in a sticky directory": ("a.txt", str(others_in_sticky)),
            # The shell refuses both before the command runs (a missing file in the repository shows
            # that nothing ran: it would raise the driver's error).
            "file nobody may not write": ("missing.txt", str(read_only)),
            "new file in a directory nobody cannot write": ("missing.txt", str(locked / "new.txt")),
        }
        env = {"HOME": str(home), "TMPDIR": str(home / "tmp"), "PATH": os.environ["PATH"],
               "PYTHONPATH": os.environ["STAGE_DIR"], "GIT_CONFIG_NOSYSTEM": "1", "LC_ALL": "C.UTF-8"}
        try:
            child = subprocess.run([sys.executable, "-c", CHILD.read_text(), driver, json.dumps(cases)],
                                   user=uid, group=gid, extra_groups=[], env=env, cwd=str(home),
                                   capture_output=True, text=True, timeout=120)
        except PermissionError as exc:
            pytest.skip("nobody cannot run %s: %s" % (sys.executable, exc))
        assert child.returncode == 0, child.stderr
        answer = json.loads(child.stdout.splitlines()[-1])
        if "skip" in answer:
            pytest.skip(answer["skip"])
        results = answer["results"]

        for case in ("writable file in a directory nobody cannot write", "someone else's file in a sticky directory"):
            path = Path(cases[case][1])
            assert results[case] == "ok", (case, results[case])
            assert _state(path) == before[path][:4] + (NEW,), case  # same inode, owner, group and mode
        assert results["file nobody may not write"][:3] == ["PermissionError", errno.EACCES, str(read_only)]
        assert _state(read_only) == before[read_only]
        assert results["new file in a directory nobody cannot write"][:3] == [
            "PermissionError", errno.EACCES, str(locked / "new.txt")]
        leftovers = [str(p) for d in (locked, sticky, home, home / "tmp") for p in d.iterdir() if p.name.startswith(".tmp-")]
        assert leftovers == [] and sorted(p.name for p in locked.iterdir()) == ["out.txt"]
    finally:
        shutil.rmtree(base)
