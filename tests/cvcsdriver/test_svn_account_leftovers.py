"""What a call killed while it held the account left in the temporary directory (the account's
directory and its run's temporary directory): the next checkout or update of any driver removes it,
never the directory of a call that still runs, in this process or another, nor anything that only looks
like one; the account's files are the owner's alone, and never lie where another user can reach them."""
import os
import pwd
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading

import pytest

from src._scmbase import ScmCommandError
from tests.cvcsdriver.conftest import LANDLOCK
from tests.cvcsdriver.svn_servers import HTTP_PASSWORD, HTTP_USER

KIND = ".cvcs-account-"
RUN_KIND = ".cvcs-run-"

# A worker that checks out with the account and says so on the first line svn prints, after the account
# was stored; with "hang" its callback then stops the call there.
WORKER = """
import os, sys, time
from src._cvcsdriver import CvcsDriver
from src._scmbase import ScmParmes
d = CvcsDriver(ScmParmes(url=sys.argv[1], dst=sys.argv[2], username=sys.argv[3],
                         password=os.environ.pop("WORKER_PASSWORD")),
               stdout_filepath=None, stderr_filepath=None)
said = []
def running(line):
    if not said:
        print("running", flush=True)
        said.append(line)
    if sys.argv[4] == "hang":
        time.sleep(3600)
d.checkout(callback=running)
"""


def held(parent, kind=KIND):
    return sorted(n for n in os.listdir(parent) if n.startswith(kind))


def start_worker(url, dst, parent, mode):
    """The worker, in a process group of its own, once it said it runs."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path), TMPDIR=str(parent), WORKER_PASSWORD=HTTP_PASSWORD)
    worker = subprocess.Popen([sys.executable, "-c", WORKER, url, dst, HTTP_USER, mode], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    ready, _, _ = select.select([worker.stdout], [], [], 60)
    assert ready and worker.stdout.readline() == b"running\n", worker.stderr.read().decode()
    return worker


def end_worker(worker):
    try:
        os.killpg(worker.pid, signal.SIGKILL)   # svn, where it outlived the worker
    except ProcessLookupError:
        pass
    worker.wait(30)
    worker.stdout.close()
    worker.stderr.close()


def holding_the_password(parent):
    """The files below `parent` that hold the password."""
    found = []
    for base, _, names in os.walk(parent):
        for n in names:
            path = os.path.join(base, n)
            if not os.path.islink(path):
                with open(path, "rb") as f:
                    if HTTP_PASSWORD.encode() in f.read():
                        found.append(path)
    return found


def modes(directory):
    """{relative path: permission bits} of everything below `directory`, itself included."""
    found = {".": stat.S_IMODE(os.lstat(directory).st_mode)}
    for base, dirs, names in os.walk(directory):
        for n in dirs + names:
            path = os.path.join(base, n)
            found[os.path.relpath(path, directory)] = stat.S_IMODE(os.lstat(path).st_mode)
    return found


def assert_private(directory):
    for rel, mode in modes(directory).items():
        is_dir = os.path.isdir(os.path.join(directory, rel))
        assert mode == (0o700 if is_dir else 0o600), rel


def test_a_killed_workers_account_goes_with_the_next_call_of_another_driver(make_driver, svn_http_repo, svn_repo,
                                                                          temp_parent, tmp_path):
    worker = start_worker(svn_http_repo + "/trunk", str(tmp_path / "killed"), temp_parent, "hang")
    try:
        (name,) = held(temp_parent)
        account = temp_parent / name
        assert holding_the_password(temp_parent) == [str(p) for p in (account / "auth" / "svn.simple").iterdir()]
        assert_private(account)

        # The worker's call still runs: another driver's checkout leaves its directory.
        other = make_driver(svn_repo + "/trunk", dst=str(tmp_path / "other"))
        other.checkout()
        assert held(temp_parent) == [name]

        worker.send_signal(signal.SIGKILL)
        worker.wait(30)
        assert held(temp_parent) == [name]
        assert other.update() == []
        assert held(temp_parent) == [] and holding_the_password(temp_parent) == []
    finally:
        end_worker(worker)


def test_a_worker_killed_with_its_process_group_leaves_nothing_after_the_next_call(make_driver, big_http_repo,
                                                                                   svn_repo, temp_parent, tmp_path):
    # A container's stop or an out-of-memory kill: the worker and its svn go at once, mid-checkout.
    worker = start_worker(big_http_repo + "/trunk", str(tmp_path / "killed"), temp_parent, "go on")
    try:
        os.killpg(worker.pid, signal.SIGKILL)
        worker.wait(30)
        left = {n.rsplit("-", 1)[0] for n in os.listdir(temp_parent)}
        assert left == ({".cvcs-account", ".cvcs-run"} if LANDLOCK else {".cvcs-account"})
        make_driver(svn_repo + "/trunk", dst=str(tmp_path / "next")).checkout()
        assert os.listdir(temp_parent) == []
    finally:
        end_worker(worker)


def test_a_running_call_of_this_process_keeps_its_directory(make_driver, svn_http_repo, svn_repo, temp_parent,
                                                            tmp_path):
    # Two threads of one host: the lock a call holds counts against a sweep of its own process too.
    d = make_driver(svn_http_repo + "/trunk", username=HTTP_USER, password=HTTP_PASSWORD)
    running, go_on, results = threading.Event(), threading.Event(), []

    def hold(line):
        running.set()
        go_on.wait(60)
    thread = threading.Thread(target=lambda: results.append(len(d.checkout(callback=hold))))
    thread.start()
    try:
        assert running.wait(60)
        (name,) = held(temp_parent)
        make_driver(svn_repo + "/trunk", dst=str(tmp_path / "other")).checkout()
        assert held(temp_parent) == [name]
        assert_private(temp_parent / name)
    finally:
        go_on.set()
        thread.join(60)
    assert results == [4] and os.listdir(temp_parent) == []


def test_only_leftovers_of_this_users_own_kind_are_removed(make_driver, svn_repo, temp_parent, tmp_path):
    outside = tmp_path / "outside"
    outside.mkdir(mode=0o700)
    (outside / "keep.txt").write_text("keep\n")

    def leftover(name, mode=0o700):
        path = temp_parent / name
        (path / "auth" / "svn.simple").mkdir(parents=True)
        (path / "auth" / "svn.simple" / "hash").write_text(HTTP_PASSWORD)
        os.symlink(outside, path / "auth" / "link")               # removed as a link, never followed
        os.symlink(outside / "keep.txt", path / "file-link")
        os.chmod(path, mode)
        return path

    leftover(KIND + "0000000000000001")                            # a killed call's: removed
    leftover(RUN_KIND + "00000000000000a1")                        # a killed call's run: removed
    kept = [leftover(KIND + "0000000000000002", 0o755),             # not private: no call of ours made it
            leftover(".tmp-0000000000000003"),                      # another program's
            temp_parent / (KIND + "0000000000000004"),              # a link to a private directory of ours
            temp_parent / (KIND + "0000000000000005")]              # a file
    os.symlink(outside, kept[2])
    kept[3].write_text(HTTP_PASSWORD)
    # The user's own, named only like a call's.
    kept += [leftover(kind + tail) for kind in (KIND, RUN_KIND)
             for tail in ("", "keep-me", "0123456789abcdef.bak", "0123456789ABCDEF", "0" * 15, "0" * 17)]
    if os.geteuid() == 0:
        nobody = pwd.getpwnam("nobody")
        kept.append(leftover(KIND + "0000000000000006"))           # another user's
        for base, dirs, names in os.walk(kept[-1]):
            for n in [base] + [os.path.join(base, n) for n in dirs + names]:
                os.lchown(n, nobody.pw_uid, nobody.pw_gid)
    before = {p.name: modes(p) if p.is_dir() and not p.is_symlink() else None for p in kept}

    make_driver(svn_repo + "/trunk").checkout()
    assert sorted(os.listdir(temp_parent)) == sorted(before)
    assert {p.name: modes(p) if p.is_dir() and not p.is_symlink() else None for p in kept} == before
    assert os.listdir(outside) == ["keep.txt"] and (outside / "keep.txt").read_text() == "keep\n"


# Another user's process that swaps every account directory it sees for one of its own (mode 0777)
# until the stop file appears; prints how many it swapped.
RACER = """
import os, sys
parent, stop = sys.argv[1], sys.argv[2]
planted = set()
while not os.path.exists(stop):
    try:
        names = os.listdir(parent)
    except OSError:
        names = []
    for n in names:
        if n.startswith(".cvcs-account-") and n not in planted:
            try:
                os.rename(os.path.join(parent, n), os.path.join(parent, "taken" + n))
                os.mkdir(os.path.join(parent, n))
                os.chmod(os.path.join(parent, n), 0o777)
                planted.add(n)
            except OSError:
                pass
print(len(planted))
"""

# name: (mode of the temporary directory, mode of a directory above it or None, its owner), and
# which directory the refusal names ("" where the call goes on).
SHARED = {
    "open to all, not sticky": (0o777, None, "root", "temp"),
    "a directory above open to all": (0o700, 0o777, "root", "above"),
    "group-writable": (0o770, None, "root", "temp"),
    "another user's": (0o755, None, "nobody", "temp"),
    "sticky, open to all": (0o1777, None, "root", ""),
}


@pytest.mark.parametrize("case", sorted(SHARED))
def test_the_account_never_lies_where_another_user_can_reach_it(make_driver, svn_http_repo, monkeypatch, case):
    if os.geteuid() != 0:
        pytest.skip("only root can start another user's process")
    nobody = pwd.getpwnam("nobody")
    mode, above_mode, owner, named = SHARED[case]
    # Below /tmp, where nobody reaches every directory on the way.
    base = tempfile.mkdtemp(prefix="account-race-")
    try:
        os.chmod(base, 0o755)
        above = os.path.join(base, "above")
        temp = os.path.join(above, "temp")
        os.makedirs(temp)
        os.chmod(above, above_mode if above_mode is not None else 0o755)
        os.chmod(temp, mode)
        if owner == "nobody":
            os.chown(temp, nobody.pw_uid, nobody.pw_gid)
        monkeypatch.setattr(tempfile, "tempdir", temp)
        stop = os.path.join(base, "stop")
        # The racer needs no module of ours: the system's interpreter, which another user can run
        # (an interpreter under root's home, as pyenv's, is closed to nobody).
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        racer = subprocess.Popen([python, "-c", RACER, temp, stop], user=nobody.pw_uid, group=nobody.pw_gid,
                                 extra_groups=[], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            d = make_driver(svn_http_repo + "/trunk", dst=os.path.join(base, "wc"), username=HTTP_USER,
                            password=HTTP_PASSWORD)
            try:
                outcome = len(d.checkout())
            except ScmCommandError as e:
                outcome = str(e)
        finally:
            open(stop, "w").close()
            out, err = racer.communicate(timeout=60)
        assert racer.returncode == 0, err
        assert holding_the_password(base) == [] and out.strip() == "0"
        if named:
            assert "other users may rename or replace what %s holds" % {"temp": temp, "above": above}[named] in str(outcome)
        else:
            assert outcome == 4
    finally:
        shutil.rmtree(base)
