"""Shared pytest fixtures: fixture repositories and the git servers (HTTP, SSH).

Registered from tests/conftest.py. The session-wide remotes are read-only for
tests; to change one, copy it (`gitrepos.copy_bare`) or build your own with
`git_repo_builder`.
"""

import pytest

from . import gitrepos
from .http_server import GitHttpServer
from .sshd_server import GitSshd, sshd_missing_reason


def _builder(tmp_path_factory, name):
    return gitrepos.GitRepoBuilder(tmp_path_factory.mktemp(name))


@pytest.fixture
def git_repo_builder(tmp_path, git_env):
    """A GitRepoBuilder below this test's tmp_path."""
    return gitrepos.GitRepoBuilder(tmp_path / "git")


@pytest.fixture(scope="session")
def simple_remote(tmp_path_factory, git_env):
    """Remote: master (root, second, third), branch dev-old, annotated tag dev, light tag v1.0."""
    return gitrepos.build_simple_remote(_builder(tmp_path_factory, "simple_remote"))


@pytest.fixture(scope="session")
def history_remote(tmp_path_factory, git_env):
    """Remote: a merge commit and an unrelated history merged in (two root commits)."""
    return gitrepos.build_history_remote(_builder(tmp_path_factory, "history_remote"))


@pytest.fixture(scope="session")
def submodule_remote(tmp_path_factory, git_env):
    """SubmoduleRemote: top -> y -> x, .gitmodules with file:// URLs."""
    return gitrepos.build_submodule_remote(_builder(tmp_path_factory, "submodule_remote"), "file")


@pytest.fixture(scope="session")
def submodule_remote_by_path(tmp_path_factory, git_env):
    """SubmoduleRemote: top -> y -> x, .gitmodules with absolute paths."""
    return gitrepos.build_submodule_remote(_builder(tmp_path_factory, "submodule_path"), "path")


@pytest.fixture(scope="session")
def lfs_remote(tmp_path_factory, git_env):
    """LfsRemote: README.md plus assets/blob.bin stored with git-lfs."""
    return gitrepos.build_lfs_remote(_builder(tmp_path_factory, "lfs_remote"))


@pytest.fixture(scope="session")
def _git_http_server_session(tmp_path_factory, git_env):
    server = GitHttpServer(tmp_path_factory.mktemp("http_root"), environ=git_env.environ)
    server.start()
    yield server
    server.stop()


@pytest.fixture
def git_http_server(_git_http_server_session):
    """GitHttpServer (one per session), reset for this test: default credentials,
    empty seen_auth/requests, no ERR answers. Repositories added by earlier tests
    stay; add_repo replaces one of the same name."""
    _git_http_server_session.reset()
    yield _git_http_server_session
    _git_http_server_session.reset()


@pytest.fixture(scope="session")
def git_sshd(tmp_path_factory, git_env):
    """GitSshd (one per session), known hosts recorded in the test HOME."""
    reason = sshd_missing_reason()
    if reason:
        pytest.skip(reason)
    server = GitSshd(tmp_path_factory.mktemp("sshd"), known_hosts=git_env.known_hosts)
    server.start()
    yield server
    server.stop()
