"""Root conftest: import paths, the isolated git environment, per-test state restore.

Modules under test come from the staging tree (STAGE_DIR, default build/stage):
the installed extension modules plus the host stand-ins. Shared test helpers
are imported as `tests.support.<module>`.
"""

import os
import sys
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parent.parent
STAGE = Path(os.environ.get("STAGE_DIR") or REPO / "build" / "stage").resolve()

for _entry in (str(REPO), str(STAGE)):   # the stage ends up first
    if _entry in sys.path:
        sys.path.remove(_entry)
    sys.path.insert(0, _entry)

from tests.support.gitenv import (  # noqa: E402
    build_git_env, preserved_process_state, replace_environ)

pytest_plugins = ["tests.support.fixtures"]


@pytest.fixture(scope="session", autouse=True)
def git_env(tmp_path_factory):
    """GitEnv: HOME, global git config, ssh config and known_hosts of this session,
    applied to os.environ for the whole session."""
    env = build_git_env(tmp_path_factory.mktemp("gitenv"),
                        ceiling=tmp_path_factory.getbasetemp())
    with preserved_process_state():
        replace_environ(env.environ)
        yield env


@pytest.fixture(autouse=True)
def _restore_process_state(git_env):
    # Driver operations change os.environ in place by design; tests chdir and may
    # set the global credential helper. None of it may leak into the next test.
    with preserved_process_state(files=[git_env.global_config]):
        yield
