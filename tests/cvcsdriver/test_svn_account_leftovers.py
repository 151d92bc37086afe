"""What a call killed while it held the account left in the temporary directory: the next checkout or
update of any driver removes it, never the directory of a call that still runs, in this process or
another, nor anything that only looks like one; and the account's files are the owner's alone."""
import os
import pwd
import select
import signal
import stat
import subprocess
import sys
import threading

import pytest

from tests.cvcsdriver.svn_servers import HTTP_PASSWORD, HTTP_USER

KIND = ".cvcs-account-"

# A worker that checks out with the account and stops inside the call, after the account was stored:
# its callback hangs on the first line svn prints.
WORKER = """
import os, sys, time
from src._cvcsdriver import CvcsDriver
from src._scmbase import ScmParmes
d = CvcsDriver(ScmParmes(url=sys.argv[1], dst=sys.argv[2], username=sys.argv[3],
                         password=os.environ.pop("WORKER_PASSWORD")),
               stdout_filepath=None, stderr_filepath=None)
def hang(line):
    print("running", flush=True)
    time.sleep(3600)
d.checkout(callback=hang)
"""


def held(parent):
    return sorted(n for n in os.listdir(parent) if n.startswith(KIND))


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
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path), TMPDIR=str(temp_parent),
               WORKER_PASSWORD=HTTP_PASSWORD)
    worker = subprocess.Popen([sys.executable, "-c", WORKER, svn_http_repo + "/trunk", str(tmp_path / "killed"),
                               HTTP_USER], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              start_new_session=True)
    try:
        ready, _, _ = select.select([worker.stdout], [], [], 60)
        assert ready and worker.stdout.readline() == b"running\n", worker.stderr.read().decode()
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
        try:
            os.killpg(worker.pid, signal.SIGKILL)   # svn, where it outlived the worker
        except ProcessLookupError:
            pass
        worker.wait(30)
        worker.stdout.close()
        worker.stderr.close()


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
    kept = [leftover(KIND + "0000000000000002", 0o755),             # not private: no call of ours made it
            leftover(".tmp-0000000000000003"),                      # not of the kind
            temp_parent / (KIND + "0000000000000004"),              # a link to a private directory of ours
            temp_parent / (KIND + "0000000000000005")]              # a file
    os.symlink(outside, kept[2])
    kept[3].write_text(HTTP_PASSWORD)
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
