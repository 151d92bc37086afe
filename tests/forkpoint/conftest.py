"""Fixtures of the start-revision finder: a working copy with origin refs, runners that record."""
import logging
from dataclasses import dataclass
from pathlib import Path

import pytest

from tests.support import gitrepos
from tests.support.replay import install_recording, replay_installer
from util import forkpoint
from util.subprocc import SubProcController

HYPHENS = "-" * 50


@pytest.fixture
def replay(monkeypatch):
    """replay(*replies): a ReplayRunner of the general runner's shape in place of the module's runner."""
    return replay_installer(monkeypatch, forkpoint, general=True)


@pytest.fixture
def recording(monkeypatch):
    return install_recording(monkeypatch, forkpoint, SubProcController)


@pytest.fixture
def fp_log(caplog):
    """The messages of the module's logger, in order."""
    caplog.set_level(logging.INFO, logger="util.forkpoint")

    def messages():
        return [(r.levelname, r.getMessage()) for r in caplog.records if r.name == "util.forkpoint"]
    return messages


@dataclass(frozen=True)
class MergeRepo:
    working_copy: Path
    commits: dict


@pytest.fixture(scope="session")
def merge_repo(tmp_path_factory, git_env):
    """A clone whose refs/remotes/origin/* hold:
    master:  root - second - main2 - merge(main2, side1)
    feature: off second, feature1 - feature2       (not merged)
    same:    at second (an ancestor of master: nothing of its own)
    side:    off second, side1                     (merged into master)
    and a local branch "local-only" (feature plus local1) that the remote lacks."""
    builder = gitrepos.GitRepoBuilder(tmp_path_factory.mktemp("forkpoint"))
    bare = builder.bare("merge")
    wt = builder.worktree("merge", origin=gitrepos.file_url(bare))
    c = {}
    c["root"] = builder.commit(wt, {"a.txt": "root\n"}, "root")
    c["second"] = builder.commit(wt, {"a.txt": "second\n"}, "second")
    gitrepos.create_branch(wt, "same")
    gitrepos.create_branch(wt, "feature", checkout=True)
    c["feature1"] = builder.commit(wt, {"f.txt": "1\n"}, "feature one")
    c["feature2"] = builder.commit(wt, {"f.txt": "2\n"}, "feature two")
    gitrepos.checkout(wt, "master")
    gitrepos.create_branch(wt, "side", checkout=True)
    c["side1"] = builder.commit(wt, {"s.txt": "1\n"}, "side one")
    gitrepos.checkout(wt, "master")
    c["main2"] = builder.commit(wt, {"a.txt": "main two\n"}, "main two")
    c["merge"] = builder.merge(wt, "side", "merge side")
    gitrepos.push(wt)
    clone = builder.clone(gitrepos.file_url(bare), "working")
    gitrepos.git("checkout", "-q", "-b", "local-only", "origin/feature", cwd=clone)
    c["local1"] = builder.commit(clone, {"l.txt": "1\n"}, "local one")
    gitrepos.checkout(clone, "master")
    return MergeRepo(working_copy=clone, commits=c)
