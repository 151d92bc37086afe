"""Shared fixtures of the Git driver tests."""
import pytest

from src import _dvcsdriver
from src._scmbase import ScmParmes
from src.subprocc import SubProcController
from tests.dvcsdriver import relative_submodules
from tests.support import gitrepos
from tests.support.replay import install_recording, replay_installer


@pytest.fixture
def dvcs():
    """The driver module; INTERNAL_GIT_HOST is put back after each test."""
    saved = _dvcsdriver.INTERNAL_GIT_HOST
    yield _dvcsdriver
    _dvcsdriver.INTERNAL_GIT_HOST = saved


@pytest.fixture
def make_driver(tmp_path):
    """make_driver(url="", dst=None, username=None, password=None, **keywords) -> DvcsDriver."""
    def make(url="", dst=None, username=None, password=None, **keywords):
        keywords.setdefault("stdout_filepath", None)
        keywords.setdefault("stderr_filepath", None)
        return _dvcsdriver.DvcsDriver(ScmParmes(url=url, dst=dst, username=username, password=password), **keywords)
    return make


@pytest.fixture
def recording(dvcs, monkeypatch):
    """The real runner, with every call recorded."""
    return install_recording(monkeypatch, dvcs, SubProcController)


@pytest.fixture
def replay(dvcs, monkeypatch):
    """replay(*replies) puts a ReplayRunner answering with `replies` in place of the runner; returns it."""
    return replay_installer(monkeypatch, dvcs)


@pytest.fixture(scope="session")
def relative_nested(tmp_path_factory, git_env):
    """Bare repositories top -> y -> x whose submodules are recorded with relative URLs."""
    return relative_submodules.build(gitrepos.GitRepoBuilder(tmp_path_factory.mktemp("relative_nested")))


@pytest.fixture
def clone(simple_remote, tmp_path):
    """A working copy of simple_remote (master checked out)."""
    return gitrepos.clone(simple_remote.url, tmp_path / "wc")


@pytest.fixture
def submodule_clone(submodule_remote, tmp_path):
    """A recursive working copy of submodule_remote: top -> y -> x."""
    return gitrepos.clone(submodule_remote.url, tmp_path / "top", "--recurse-submodules")


@pytest.fixture(scope="session")
def relative_nested(tmp_path_factory, git_env):
    """Nested submodules with relative URLs: {"top": bare, "y": bare, "x": bare} (relative_submodules)."""
    return relative_submodules.build(gitrepos.GitRepoBuilder(tmp_path_factory.mktemp("relative_nested")))
