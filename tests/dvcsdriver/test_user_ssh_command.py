"""A user's own ssh command (core.sshCommand in their git configuration, or GIT_SSH_COMMAND inherited
from the host) never replaces the driver's key: git ranks both above GIT_SSH. Nor does a user's ssh
variant change how git speaks to the driver's OpenSSH. Without a key the user's command serves as it
does for plain git."""
import pytest

from tests.support import gitrepos
from tests.support.gitrepos import git, rev_parse

# Where the user's ssh command is set: (configuration entry, environment entry).
PLACES = {
    "core.sshCommand": lambda command, env, monkeypatch: git("config", "--global", "core.sshCommand", command,
                                                              cwd=env.home),
    "GIT_SSH_COMMAND": lambda command, env, monkeypatch: monkeypatch.setenv("GIT_SSH_COMMAND", command),
}

# Settings that break every ssh run git makes with them beside the driver's OpenSSH: the user's own
# command fails, or git adds PuTTY's options ("-batch", which OpenSSH reads as "-b atch").
BREAKING = {
    "core.sshCommand": lambda env, monkeypatch: PLACES["core.sshCommand"]("false", env, monkeypatch),
    "GIT_SSH_COMMAND": lambda env, monkeypatch: PLACES["GIT_SSH_COMMAND"]("false", env, monkeypatch),
    "ssh.variant": lambda env, monkeypatch: git("config", "--global", "ssh.variant", "tortoiseplink", cwd=env.home),
    "GIT_SSH_VARIANT": lambda env, monkeypatch: monkeypatch.setenv("GIT_SSH_VARIANT", "tortoiseplink"),
}


@pytest.mark.timeout(120)
@pytest.mark.parametrize("setting", list(BREAKING))
def test_the_drivers_key_wins_over_a_users_ssh_settings(setting, make_driver, git_sshd, simple_remote, git_env,
                                                       tmp_path, monkeypatch):
    bare = gitrepos.copy_bare(simple_remote.bare, tmp_path / "remote.git")
    BREAKING[setting](git_env, monkeypatch)
    wt = tmp_path / "wc"
    driver = make_driver(git_sshd.scp_url_for(bare), dst=str(wt), ssh_file=str(git_sshd.key_path),
                         port=git_sshd.port)
    assert driver.check_auth(True) is True
    driver.checkout()
    assert rev_parse(wt) == simple_remote.head

    pusher = gitrepos.clone(gitrepos.file_url(bare), tmp_path / "pusher")
    gitrepos.commit_files(pusher, {"later.txt": "later\n"}, "later")
    gitrepos.push(pusher, "master")
    driver.update()
    assert rev_parse(wt) == rev_parse(pusher)


@pytest.mark.timeout(120)
@pytest.mark.parametrize("place", list(PLACES))
def test_without_a_key_the_users_ssh_command_serves(place, make_driver, git_sshd, simple_remote, git_env,
                                                   tmp_path, monkeypatch):
    # The test home's own ssh offers no key the server takes: only the user's command gets in.
    PLACES[place](git_sshd.ssh_command(), git_env, monkeypatch)
    wt = tmp_path / "wc"
    driver = make_driver(git_sshd.scp_url_for(simple_remote.bare), dst=str(wt))
    assert driver.check_auth(True) is True
    driver.checkout()
    assert rev_parse(wt) == simple_remote.head
    PLACES[place]("false", git_env, monkeypatch)
    assert driver.check_auth() is False
