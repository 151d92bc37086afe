"""No process-global state: SSH, large-file and prompt settings reach each child through its own
environment, two drivers on two threads keep their own keys, and the SSH wrapper's directory goes
with its driver."""
import gc
import os
import shlex
import threading

import pytest

from src.subprocc import SubProcController

_SETTINGS = ("GIT_SSH", "SSH_FILE", "GIT_SSH_COMMAND", "GIT_LFS_SKIP_SMUDGE", "GIT_TERMINAL_PROMPT")


@pytest.fixture
def key_pair(tmp_path):
    keys = []
    for name in ("id_a", "id_b"):
        path = tmp_path / name
        path.write_text("key")
        keys.append(str(path))
    return keys


def test_operations_leave_os_environ_alone(make_driver, replay, key_pair, tmp_path, monkeypatch):
    for name in _SETTINGS:
        monkeypatch.delenv(name, raising=False)
    runner = replay()
    driver = make_driver("git@host:r.git", dst=str(tmp_path), ssh_file=key_pair[0])
    before = dict(os.environ)
    driver._update(enable_lfs=False)
    driver._update_submodule("s")
    driver._sync_submodule("s")
    driver._lfs_pull()
    driver.check_auth()
    assert dict(os.environ) == before
    assert len(runner.calls) == 5
    for call in runner.calls:
        env = call.kwargs["env"]
        assert env is not os.environ and env["SSH_FILE"] == key_pair[0]
        assert env["GIT_SSH"] == driver._git_ssh_var["GIT_SSH"]
    assert runner.calls[0].kwargs["env"]["GIT_LFS_SKIP_SMUDGE"] == "1"


def test_environment_helpers_keep_their_contract(make_driver, key_pair, monkeypatch):
    monkeypatch.delenv("SSH_FILE", raising=False)
    driver = make_driver("git@host:r.git", ssh_file=key_pair[0])
    mine = {}
    assert driver._update_env_with_git_ssh(mine) is mine and mine["SSH_FILE"] == key_pair[0]
    # The wrapper also in the variable git ranks above a user's core.sshCommand, as one shell word.
    assert mine["GIT_SSH_COMMAND"] == shlex.quote(mine["GIT_SSH"])
    assert "SSH_FILE" not in os.environ
    # Called without a map they still work on the process environment itself.
    assert driver._update_env_with_git_ssh() is os.environ and os.environ["SSH_FILE"] == key_pair[0]


class _Meeting:
    """A runner that lets each of two runs start only when both have been built, then reports the
    SSH key each child was handed."""

    def __init__(self, real=None):
        self.barrier = threading.Barrier(2, timeout=30)
        self.seen = {}
        self.real = real

    def __call__(self, cmd, **kwargs):
        meeting = self

        class Run:
            def wait(self):
                meeting.barrier.wait()
                meeting.seen.setdefault(threading.current_thread().name, []).append(kwargs["env"]["SSH_FILE"])
                return meeting.real(cmd, **kwargs).wait() if meeting.real else 0
        return Run()


def _on_two_threads(*jobs):
    results, errors = {}, []

    def run(name, job):
        try:
            results[name] = job()
        except BaseException as exc:  # reported below
            errors.append(exc)
    threads = [threading.Thread(target=run, name=name, args=(name, job)) for name, job in jobs]
    for t in threads:
        t.start()
    for t in threads:
        t.join(60)
    assert not errors, errors
    return results


def test_two_drivers_on_two_threads_keep_their_own_keys(make_driver, dvcs, key_pair, monkeypatch):
    meeting = _Meeting()
    monkeypatch.setattr(dvcs, "SubProcController", meeting)
    a = make_driver("git@host:a.git", ssh_file=key_pair[0])
    b = make_driver("git@host:b.git", ssh_file=key_pair[1])
    _on_two_threads(("a", a.check_auth), ("b", b.check_auth))
    assert meeting.seen == {"a": [key_pair[0]], "b": [key_pair[1]]}


@pytest.mark.timeout(120)
def test_two_keys_on_two_threads_against_a_real_server(make_driver, dvcs, git_sshd, simple_remote, monkeypatch):
    meeting = _Meeting(real=SubProcController)
    monkeypatch.setattr(dvcs, "SubProcController", meeting)
    url = git_sshd.scp_url_for(simple_remote.bare)
    good = make_driver(url, ssh_file=str(git_sshd.key_path), port=git_sshd.port)
    bad = make_driver(url, ssh_file=str(git_sshd.other_key_path), port=git_sshd.port)
    results = _on_two_threads(("good", good.check_auth), ("bad", bad.check_auth))
    assert results == {"good": True, "bad": False}
    assert "SSH_FILE" not in os.environ


def test_ssh_wrapper_directory_goes_with_its_driver(make_driver, key_pair):
    driver = make_driver("git@host:r.git", ssh_file=key_pair[0])
    directory = os.path.dirname(driver._git_ssh_var["GIT_SSH"])
    assert os.path.isdir(directory)
    del driver
    gc.collect()
    assert not os.path.exists(directory)
