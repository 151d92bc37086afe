"""Shared fixtures of the Git driver tests."""
import pytest

from src import _dvcsdriver
from src._scmbase import ScmParmes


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
