"""Tools the fixtures run: a missing one fails the test (the CI installs every one)."""
import shutil

import pytest


def require_tools(*names):
    for name in names:
        if shutil.which(name) is None:
            pytest.fail("%s is missing: scripts/install-deps.sh installs it" % name)
