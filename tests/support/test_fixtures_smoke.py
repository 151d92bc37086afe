"""The shared test equipment works with plain git: environment, remotes, HTTP, SSH, LFS."""

import os
import subprocess

import pytest

from tests.support import gitrepos
from tests.support.gitenv import preserved_process_state
from tests.support.gitrepos import clone, git, rev_parse


def test_environment_is_isolated_and_dates_fixed(git_env, tmp_path):
    assert os.environ["HOME"] == str(git_env.home)
    assert os.environ["GIT_CONFIG_GLOBAL"] == str(git_env.global_config)
    assert git("config", "--global", "protocol.file.allow", cwd=tmp_path) == "always"
    assert "git-lfs" in git("config", "--global", "filter.lfs.process", cwd=tmp_path)
    ids = {gitrepos.commit_files(gitrepos.make_worktree(tmp_path / name), {"a.txt": "a\n"}, "m")
           for name in ("one", "two")}
    assert len(ids) == 1


def test_process_state_is_restored(git_env, tmp_path):
    before_env, before_cwd = dict(os.environ), os.getcwd()
    before_config = git_env.global_config.read_bytes()
    with preserved_process_state(files=[git_env.global_config]):
        os.environ["GIT_SSH"] = "/tmp/cmd_ssh_script"
        del os.environ["HOME"]
        os.chdir(tmp_path)
        git("config", "--global", "credential.helper", "store", cwd=tmp_path)
    assert dict(os.environ) == before_env
    assert os.getcwd() == before_cwd
    assert git_env.global_config.read_bytes() == before_config


def test_remote_shapes(simple_remote, history_remote, tmp_path):
    refs = git("ls-remote", simple_remote.url, cwd=tmp_path)
    assert "%s\trefs/heads/dev-old" % simple_remote.commits["dev_old"] in refs
    assert "%s\trefs/tags/dev^{}" % simple_remote.commits["second"] in refs
    assert "refs/heads/dev\n" not in refs + "\n"
    assert simple_remote.tags["v1.0"] == simple_remote.commits["root"]
    assert set(simple_remote.tag_objects) == {"dev"}

    roots = git("rev-list", "--max-parents=0", "master", cwd=history_remote.bare).split()
    merges = git("rev-list", "--min-parents=2", "master", cwd=history_remote.bare).split()
    c = history_remote.commits
    assert sorted(roots) == sorted([c["root"], c["other_root"]])
    assert merges == [c["unrelated_merge"], c["merge"]]


@pytest.mark.timeout(60)
def test_http_clone_with_credentials(git_http_server, simple_remote, tmp_path):
    git_http_server.add_repo("simple.git", simple_remote.bare)
    dest = clone(git_http_server.auth_url_for("simple.git"), tmp_path / "clone")
    assert rev_parse(dest) == simple_remote.head
    out = git("ls-remote", git_http_server.auth_url_for("simple.git"), cwd=tmp_path)
    assert "%s\trefs/heads/master" % simple_remote.head in out
    assert set(git_http_server.seen_auth) == {"git-user:s3cr:t@pw"}


def _git_fails(*args, cwd):
    proc = subprocess.run(["git", *args], cwd=cwd, capture_output=True, text=True, timeout=50)
    assert proc.returncode != 0
    return proc.stderr


@pytest.mark.timeout(60)
@pytest.mark.parametrize("password, message, seen", [
    ("wrong", "Authentication failed for", ["git-user:wrong"]),
    (None, "could not read Username", []),   # no prompt: GIT_TERMINAL_PROMPT=0
])
def test_http_refuses_bad_credentials(git_http_server, simple_remote, tmp_path,
                                      password, message, seen):
    git_http_server.add_repo("simple.git", simple_remote.bare)
    url = (git_http_server.url_for("simple.git") if password is None
           else git_http_server.auth_url_for("simple.git", password=password))
    assert message in _git_fails("clone", url, str(tmp_path / "clone"), cwd=tmp_path)
    assert git_http_server.seen_auth == seen


@pytest.mark.timeout(60)
def test_http_submodule_not_found(git_http_server, git_repo_builder, simple_remote, tmp_path):
    git_http_server.answer_err("missing.git")
    bare = git_repo_builder.bare("top")
    wt = git_repo_builder.worktree("top", origin=gitrepos.file_url(bare))
    gitrepos.add_gitlink(wt, "lib/missing", git_http_server.auth_url_for("missing.git"),
                         simple_remote.head)
    git_repo_builder.commit(wt, {"top.txt": "top\n"}, "top with a missing submodule")
    gitrepos.push(wt)
    err = _git_fails("clone", "--recurse-submodules", gitrepos.file_url(bare),
                     str(tmp_path / "clone"), cwd=tmp_path)
    assert "fatal: remote error: Git repository not found" in err
    assert set(git_http_server.seen_auth) == {"git-user:s3cr:t@pw"}  # git retries once


@pytest.mark.timeout(60)
def test_ssh_ls_remote(git_sshd, git_env, simple_remote, tmp_path):
    master = "%s\trefs/heads/master" % simple_remote.head
    # As a wrapper script would call it: plain `ssh` from PATH, host key recorded in HOME.
    driver_like = "ssh -oPort=%d -i %s -o StrictHostKeyChecking=accept-new" % (
        git_sshd.port, git_sshd.key_path)
    for command, url in [(driver_like, git_sshd.scp_url_for(simple_remote.bare)),
                         (git_sshd.ssh_command(), git_sshd.url_for(simple_remote.bare))]:
        os.environ["GIT_SSH_COMMAND"] = command
        assert master in git("ls-remote", url, cwd=tmp_path)
    assert "[127.0.0.1]:%d" % git_sshd.port in git_env.known_hosts.read_text()

    os.environ["GIT_SSH_COMMAND"] = git_sshd.ssh_command(git_sshd.other_key_path)
    assert "Permission denied" in _git_fails("ls-remote", git_sshd.url_for(simple_remote.bare),
                                             cwd=tmp_path)


@pytest.mark.timeout(60)
@pytest.mark.parametrize("remote_fixture", ["submodule_remote", "submodule_remote_by_path"])
def test_recursive_submodule_clone(request, remote_fixture, tmp_path):
    remote = request.getfixturevalue(remote_fixture)
    dest = clone(remote.url, tmp_path / "clone", "--recurse-submodules")
    assert rev_parse(dest / remote.y_path) == remote.y.head
    assert rev_parse(dest / remote.x_path) == remote.x.head
    assert (dest / remote.x_path / "x.txt").read_text() == "x\n"


@pytest.mark.timeout(60)
def test_lfs_clone(lfs_remote, tmp_path):
    dest = clone(lfs_remote.url, tmp_path / "clone")
    assert (dest / lfs_remote.lfs_path).read_bytes() == lfs_remote.lfs_content

    os.environ["GIT_LFS_SKIP_SMUDGE"] = "1"
    dest = clone(lfs_remote.url, tmp_path / "pointer")
    assert (dest / lfs_remote.lfs_path).read_text() == gitrepos.lfs_pointer(lfs_remote.lfs_content)
