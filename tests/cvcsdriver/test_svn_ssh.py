"""svn+ssh through a real sshd as users set it up: the driver's key and port with an account, the user's
own tunnel in ~/.subversion/config (no -q) against a server with a banner and a host not known yet, and
a tunnel program that records what it inherits; each beside plain svn."""
import logging
import os
import shlex
import shutil
import subprocess

import pytest

from tests.cvcsdriver.svn_servers import HTTP_PASSWORD, HTTP_USER, svn_ssh_url
from tests.cvcsdriver.test_svn_confinement import relative
from tests.cvcsdriver.test_svn_externals import plain_entries, svn
from tests.support.sshd_server import GitSshd, sshd_missing_reason

BANNER = "Authorized use only: every connection is logged."


class BannerSshd(GitSshd):
    """The test sshd, greeting every client with BANNER before it logs in."""

    def _write_config(self):
        super()._write_config()
        banner = self.workdir / "banner"
        banner.write_text(BANNER + "\n")
        with open(self.config_path, "a") as f:
            f.write("Banner %s\n" % banner)


@pytest.fixture(scope="module")
def banner_sshd(tmp_path_factory, git_env):
    if sshd_missing_reason() or not shutil.which("svnserve"):
        pytest.skip(sshd_missing_reason() or "svnserve is not installed")
    server = BannerSshd(tmp_path_factory.mktemp("banner-sshd")).start()
    yield server
    server.stop()


def plain_checkout(url, wc, *options, password=None):
    """Plain svn checkout with `options` (the account's password on stdin where given)."""
    account = ["--username", HTTP_USER, "--password-from-stdin"] if password else []
    done = subprocess.run(["svn", "checkout", url, wc, "--non-interactive", *account, *options], input=password or "",
                          capture_output=True, text=True, env=dict(os.environ, LC_ALL="en_US.UTF-8"))
    assert done.returncode == 0, done.stderr
    return done


def test_an_account_over_svn_ssh_keeps_the_key_and_port(make_driver, svn_repo, svn_sshd, tmp_path):
    url = svn_ssh_url(svn_sshd, svn_repo) + "/trunk"
    d = make_driver(url, username=HTTP_USER, password=HTTP_PASSWORD, ssh_file=str(svn_sshd.key_path),
                    port=svn_sshd.port)
    tunnel = "config:tunnels:ssh=ssh -p %d -i %s -q" % (svn_sshd.port, svn_sshd.key_path)
    plain = str(tmp_path / "plain")
    expected = plain_entries(plain_checkout(url, plain, "--config-option", tunnel, password=HTTP_PASSWORD).stdout,
                             plain)
    assert relative(d.checkout(), d._working_path) == expected
    os.remove(os.path.join(d._working_path, "a.txt"))
    assert [e["state"] for e in d.update()] == ["restored"]
    assert d.info_by_remote().commit_revision == 2 and d.check_auth() is True
    assert d.log(limit=1)[0].revision == 2
    assert d.diff_lines(url + "/a.txt", 1, 2).add == [1]


@pytest.fixture
def users_tunnel(banner_sshd, tmp_path, monkeypatch):
    """A HOME whose ~/.subversion/config names the user's own ssh tunnel to banner_sshd, without -q and
    with a known_hosts of its own that does not know the server yet; returns (home, known_hosts)."""
    home, known_hosts = tmp_path / "home", tmp_path / "known_hosts"
    (home / ".subversion").mkdir(parents=True)
    tunnel = "ssh -p %d -i %s -o StrictHostKeyChecking=accept-new -o UserKnownHostsFile=%s" % (
        banner_sshd.port, banner_sshd.key_path, known_hosts)
    (home / ".subversion" / "config").write_text("[tunnels]\nssh = %s\n" % tunnel)
    monkeypatch.setenv("HOME", str(home))
    return home, known_hosts


def test_the_users_tunnel_with_a_banner_and_a_new_host(make_driver, svn_repo, banner_sshd, users_tunnel, tmp_path,
                                                      caplog):
    _, known_hosts = users_tunnel
    url = svn_ssh_url(banner_sshd, svn_repo) + "/trunk"
    d = make_driver(url)
    with caplog.at_level(logging.INFO, logger="cvcsdriver"):
        entries = d.checkout()
        assert d.update() == []
        assert d.info_by_remote().commit_revision == 2      # the host is added to known_hosts here
        assert d.info_by_remote().commit_revision == 2      # and known from now on
    kept = [m for m in caplog.messages if m.startswith("svn stderr (the run succeeded): ")]
    assert sum(BANNER in m for m in kept) >= 4
    assert any("Permanently added" in m for m in kept) and known_hosts.read_text()
    plain = str(tmp_path / "plain")
    done = plain_checkout(url, plain)
    assert BANNER in done.stderr
    assert relative(entries, d._working_path) == plain_entries(done.stdout, plain)


def test_no_tunnel_inherits_the_password(make_driver, svn_repo, banner_sshd, users_tunnel, tmp_path, caplog):
    home, _ = users_tunnel
    # The tunnel program reports, on its standard error (which svn passes on), how many entries of its
    # environment hold the password or the variable that carries it to svn's standard input.
    secret = tmp_path / "secret"
    secret.write_text(HTTP_PASSWORD + "\nCVCS_SVN_PASSWORD=\n")
    wrapper = tmp_path / "tunnel"
    wrapper.write_text('#!/bin/sh\necho "tunnel env: $(env | grep -c -F -f %s)" >&2\nexec %s "$@"\n' % (
        shlex.quote(str(secret)), (home / ".subversion" / "config").read_text().split(" = ", 1)[1].strip()))
    wrapper.chmod(0o755)
    (home / ".subversion" / "config").write_text("[tunnels]\nssh = %s\n" % wrapper)
    url = svn_ssh_url(banner_sshd, svn_repo) + "/trunk"
    d = make_driver(url, username=HTTP_USER, password=HTTP_PASSWORD)
    with caplog.at_level(logging.INFO, logger="cvcsdriver"):
        assert len(d.checkout()) == 4 and d.update() == []
        assert d.info_by_remote().commit_revision == 2
        assert d.diff_lines(url + "/a.txt", 1, 2).add == [1]
    reports = [m.rsplit(": ", 1)[1] for m in caplog.messages if "tunnel env: " in m]
    # checkout and update: the run filling the account's cache and svn's own; info_by_remote; diff_lines
    # (svn opens a second connection for its other side).
    assert len(reports) >= 6 and set(reports) == {"0"}
    assert svn("info", "--show-item", "revision", d._working_path).stdout.strip() == "2"
