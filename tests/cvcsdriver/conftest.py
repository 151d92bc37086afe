"""Shared fixtures of the Subversion driver tests: repositories over file://, Apache with
mod_dav_svn (Basic auth), a 502 front and svn+ssh through the test sshd."""
import logging
import os
import re
import shutil
import tempfile

import pytest

from src import _cvcsdriver
from src._scmbase import ScmParmes
from src.subprocc import SubProcController
from tests.support.replay import install_recording, replay_installer

from tests.cvcsdriver.no_landlock import landlock_abi
from tests.cvcsdriver.svn_servers import APACHE, BadGateway, SvnHttpd, SvnServe, make_repo

# Files of the standard repositories (trunk, revision 2).
FILES = {"a.txt": "alpha\n", "dir x/b.txt": "bravo\n", "-dash.txt": "dash\n"}


def fed(command):
    """The line of a run whose password goes to svn's standard input: the shell's printf feeds the pipe,
    and the other side takes the variable out of its environment before it executes `command`."""
    return 'printf \'%%s\' "$CVCS_SVN_PASSWORD" | { unset CVCS_SVN_PASSWORD; exec %s ; }' % command


# Checkout, update and cleanup run svn through the launcher only on a kernel with Landlock ABI 2 or later.
LANDLOCK = landlock_abi() >= 2


@pytest.fixture
def landlock():
    """Skips a test of what the confinement promises on a kernel that cannot confine."""
    if not LANDLOCK:
        pytest.skip("the kernel offers no Landlock ABI 2 or later")


@pytest.fixture(autouse=True)
def _quiet_fallback():
    """Where the kernel cannot confine, every checkout, update and cleanup logs that it runs svn
    unconfined; the tests that count log lines count the others (the fallback's own test runs in a child
    process of its own)."""
    if LANDLOCK:
        yield
        return
    logger = logging.getLogger("cvcsdriver")
    drop = lambda record: "runs unconfined" not in record.getMessage()  # noqa: E731
    logger.addFilter(drop)
    yield
    logger.removeFilter(drop)


@pytest.fixture
def cvcs():
    """The driver module."""
    return _cvcsdriver


@pytest.fixture
def make_driver(tmp_path):
    """make_driver(url="", dst=<tmp>/wc, username=None, password=None, **keywords) -> CvcsDriver;
    log files default to None."""
    def make(url="", dst=str(tmp_path / "wc"), username=None, password=None, **keywords):
        keywords.setdefault("stdout_filepath", None)
        keywords.setdefault("stderr_filepath", None)
        return _cvcsdriver.CvcsDriver(ScmParmes(url=url, dst=dst, username=username, password=password),
                                      **keywords)
    return make


class Confined:
    """confined(driver) -> the words every svn run of its checkout, update and cleanup starts with: the
    launcher beside the module, its temporary directory (made for the call, written TMP here) and the
    working copy, quoted as the frame quotes them. confined.steady(line or lines): TMP in place of each
    call's own temporary directory."""

    TEMP = re.compile(r'(?<= --temp )"/[^"]*"')

    def __init__(self, cvcs):
        self.launcher = os.path.join(os.path.dirname(cvcs.__file__), "cvcs_confine")

    def __call__(self, d):
        return '"%s" --temp TMP "%s" ' % (self.launcher, d._working_path) if LANDLOCK else ""

    def steady(self, lines):
        if isinstance(lines, str):
            return self.TEMP.sub("TMP", lines)
        return [self.steady(line) for line in lines]


@pytest.fixture
def confined(cvcs):
    return Confined(cvcs)


@pytest.fixture(scope="session")
def svn_repo(tmp_path_factory, git_env):
    """file:// URL of a read-only session repository (trunk/ with FILES, branches/, tags/);
    revision 1 is the layout, revision 2 the files, both by "alice"."""
    return make_repo(tmp_path_factory.mktemp("svn_repo"), "repo", FILES)


@pytest.fixture
def svn_repo_factory(tmp_path, git_env):
    """svn_repo_factory(name="repo", files=FILES) -> file:// URL of a new repository of this test."""
    def make(name="repo", files=FILES):
        return make_repo(tmp_path / "repos", name, files)
    return make


@pytest.fixture
def svn_wc(svn_repo, make_driver):
    """A driver with a fresh checkout of trunk of svn_repo."""
    driver = make_driver(svn_repo + "/trunk")
    driver.checkout()
    return driver


@pytest.fixture(scope="session")
def svn_httpd(git_env):
    """SvnHttpd (one per session): Apache + mod_dav_svn, user HTTP_USER / HTTP_PASSWORD."""
    if not os.access(APACHE, os.X_OK):
        pytest.skip("apache2 is not installed")
    server = SvnHttpd().start()
    yield server
    server.stop()


@pytest.fixture(scope="session")
def svn_http_repo(svn_httpd):
    """http URL of a session repository behind Basic auth (same layout as svn_repo)."""
    return svn_httpd.add_repo("web", FILES)


# Files of big_http_repo, in 20 directories.
BIG_FILES = 2000


@pytest.fixture(scope="session")
def big_http_repo(svn_httpd):
    """Repository "big" on the session's Apache: trunk holds BIG_FILES files in 20 directories."""
    return svn_httpd.add_repo("big", {"d%02d/f%04d.txt" % (i % 20, i): "line %d\n" % i for i in range(BIG_FILES)})


@pytest.fixture
def proxy(svn_httpd):
    """A relay to Apache to name as an http proxy: `connections` counts the requests svn sent it."""
    relay = BadGateway(svn_httpd.port).start()
    yield relay
    relay.stop()


@pytest.fixture(scope="session")
def svnserve(git_env):
    """SvnServe (one per session): svn://, user HTTP_USER / HTTP_PASSWORD, no anonymous access."""
    if not shutil.which("svnserve"):
        pytest.skip("svnserve is not installed")
    server = SvnServe().start()
    yield server
    server.stop()


@pytest.fixture
def bad_gateway(svn_httpd):
    """BadGateway in front of svn_httpd: set `.fail` to the number of connections answered 502
    (all of them with `.upstream_port = None`)."""
    front = BadGateway(svn_httpd.port).start()
    yield front
    front.stop()


@pytest.fixture(scope="session")
def svn_sshd(git_sshd, git_env):
    """The test sshd, its host key in the test known_hosts (so StrictHostKeyChecking=yes passes);
    repositories at svn+ssh://USER@127.0.0.1/abs/path, reached with key_path and port."""
    host_key = (str(git_sshd.host_key_path) + ".pub")
    with open(host_key) as f:
        key_type, key = f.read().split()[:2]
    entry = "[127.0.0.1]:%d %s %s\n" % (git_sshd.port, key_type, key)
    with open(git_env.known_hosts, "a") as f:
        f.write(entry)
    if not shutil.which("svnserve"):
        pytest.skip("svnserve is not installed")
    return git_sshd


@pytest.fixture
def sharing_ssh(tmp_path, svn_sshd, git_env, monkeypatch):
    """sharing_ssh(reach) -> the directory of the control sockets. ssh, first on PATH from then on
    (tmp_path/bin), reads a configuration that asks for a shared connection (ControlMaster auto, its
    socket outside any working copy): what a user's ~/.ssh/config may say. With `reach` it also names
    the test sshd's port and key; without, the tunnel's own words must (-p, -i)."""
    sockets = []

    def make(reach):
        sockets.append(tempfile.mkdtemp(prefix="cm-", dir="/tmp"))  # a socket's path holds 107 bytes at most
        config = tmp_path / "ssh_config"
        config.write_text(
            "Host *\n"
            "  UserKnownHostsFile %s\n  GlobalKnownHostsFile /dev/null\n"
            "  IdentitiesOnly yes\n  IdentityAgent none\n  BatchMode yes\n"
            "  ControlMaster auto\n  ControlPath %s/%%C\n" % (git_env.known_hosts, sockets[-1]) +
            ("  IdentityFile %s\n  Port %d\n" % (svn_sshd.key_path, svn_sshd.port) if reach else ""))
        bin_dir = tmp_path / "bin"
        bin_dir.mkdir(exist_ok=True)
        (bin_dir / "ssh").write_text('#!/bin/sh\nexec /usr/bin/ssh -F "%s" "$@"\n' % config)
        (bin_dir / "ssh").chmod(0o755)
        monkeypatch.setenv("PATH", "%s:%s" % (bin_dir, os.environ["PATH"]))
        monkeypatch.delenv("SVN_SSH", raising=False)
        return sockets[-1]
    yield make
    for directory in sockets:
        shutil.rmtree(directory)


@pytest.fixture
def recording(cvcs, monkeypatch):
    """The real runner, with every call recorded."""
    return install_recording(monkeypatch, cvcs, SubProcController)


@pytest.fixture
def replay(cvcs, monkeypatch):
    """replay(*replies) puts a ReplayRunner answering with `replies` in place of the runner."""
    return replay_installer(monkeypatch, cvcs)


@pytest.fixture
def temp_parent(tmp_path, monkeypatch):
    """The process's temporary directory, a fresh one, where a call makes its private directories:
    what a call leaves there shows."""
    parent = tmp_path / "tmp"
    parent.mkdir()
    monkeypatch.setattr(tempfile, "tempdir", str(parent))
    return parent
