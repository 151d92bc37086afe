"""Honest use through the confinement of checkout, update and cleanup, side by side with plain svn: a
large tree over http (svn spills long replies into its temporary directory), the user's ssh settings
asking for a shared connection, a working path inside a larger working copy."""
import os
import socket
import stat
import subprocess

import pytest

from src._scmbase import ScmCommandError
from src.subprocc import SubProcTimeoutError
from tests.cvcsdriver.conftest import BIG_FILES
from tests.cvcsdriver.svn_servers import HTTP_PASSWORD, HTTP_USER, make_repo, svn_ssh_url
from tests.cvcsdriver.test_svn_externals import DENIED, plain_entries, svn, tree

pytestmark = pytest.mark.usefixtures("landlock")


def relative(entries, root):
    return sorted((e["state"], os.path.relpath(e["filepath"], root)) for e in entries)


# ---- the run's temporary directory -----------------------------------------------------------------

FILES = BIG_FILES


def change_every_file(svn_httpd, name, tmp_path):
    wc = tmp_path / "scratch"
    svn("checkout", "-q", svn_httpd.file_url(name) + "/trunk", str(wc))
    for top, dirs, files in os.walk(wc):
        dirs[:] = [x for x in dirs if x != ".svn"]
        for f in files:
            with open(os.path.join(top, f), "a") as out:
                out.write("changed\n")
    svn("commit", "-q", "-m", "every file", str(wc))
    svn_httpd.hand_over(name)


def plain_http(*args):
    done = subprocess.run(["svn", *args, "--non-interactive", "--username", HTTP_USER, "--password-from-stdin",
                           "--no-auth-cache"], input=HTTP_PASSWORD, capture_output=True, text=True, check=True,
                          env=dict(os.environ, LC_ALL="en_US.UTF-8"))
    return done.stdout


def test_a_large_tree_over_http_as_plain_svn(make_driver, big_http_repo, svn_httpd, tmp_path, temp_parent):
    url = big_http_repo + "/trunk"
    d = make_driver(url, username=HTTP_USER, password=HTTP_PASSWORD)
    plain = str(tmp_path / "plain")
    during = []

    def look(line):  # while svn runs: one directory of the call's own, private, in the temporary directory
        if not during:
            during.extend((name, stat.S_IMODE(os.stat(temp_parent / name).st_mode)) for name in os.listdir(temp_parent))

    assert relative(d.checkout(callback=look), d._working_path) == \
        plain_entries(plain_http("checkout", url, plain), plain)
    # Two: the run's temporary directory and the account's configuration directory.
    assert sorted(name.rsplit("-", 1)[0] for name, _ in during) == [".cvcs-account", ".cvcs-run"] and \
        all(mode == 0o700 for _, mode in during)
    change_every_file(svn_httpd, "big", tmp_path)
    updated = relative(d.update(), d._working_path)
    assert updated == plain_entries(plain_http("update", plain), plain) and len(updated) == FILES
    assert tree(d._working_path) == tree(plain) and len(tree(plain)) == FILES + 20
    assert d.cleanup() is None
    assert os.listdir(temp_parent) == []


def silent_server():
    """A listening socket that never answers: svn waits on it until the stall limit."""
    sock = socket.socket()
    sock.bind(("127.0.0.1", 0))
    sock.listen(8)
    return sock


def failing(make_driver, url, tmp_path):
    with pytest.raises(ScmCommandError, match="E160006"):
        make_driver(url).checkout(revision=99)


def stalling(make_driver, url, tmp_path):
    with silent_server() as server:
        d = make_driver("http://127.0.0.1:%d/r" % server.getsockname()[1])
        with pytest.raises(SubProcTimeoutError):
            d.checkout(interval=2, retry_times=0)


def interrupted(make_driver, url, tmp_path):
    def stop(line):
        raise KeyboardInterrupt
    with pytest.raises(KeyboardInterrupt):
        make_driver(url).checkout(callback=stop)


@pytest.mark.parametrize("way_out", [failing, stalling, interrupted], ids=lambda f: f.__name__)
def test_the_temporary_directory_goes_on_every_way_out(make_driver, tmp_path, temp_parent, way_out):
    url = make_repo(tmp_path / "repos", "repo", {"a.txt": "a\n"}) + "/trunk"
    way_out(make_driver, url, tmp_path)
    assert os.listdir(temp_parent) == []


# ---- ssh asking for a shared connection --------------------------------------------------------------

@pytest.mark.parametrize("with_key", [True, False], ids=["driver's tunnel", "svn's default tunnel"])
def test_svn_ssh_with_a_shared_connection_asked_for(make_driver, svn_repo, svn_sshd, sharing_ssh, tmp_path, with_key):
    sharing_ssh(reach=True)
    url = svn_ssh_url(svn_sshd, svn_repo) + "/trunk"
    plain = str(tmp_path / "plain")
    first = svn("checkout", url, plain, check=False)  # plain svn: ssh becomes the master, binds its socket
    assert first.returncode == 0, first.stderr
    keywords = dict(ssh_file=str(svn_sshd.key_path), port=svn_sshd.port) if with_key else {}
    d = make_driver(url, **keywords)
    assert relative(d.checkout(), d._working_path) == plain_entries(svn("checkout", url, plain + "2").stdout,
                                                                  plain + "2")
    assert d.update() == [] and d.info(remote=True).commit_revision == 2
    assert tree(d._working_path) == tree(plain)


# The user's own tunnel, where the ssh configuration alone reaches no server: its words carry the port
# and the key. name: (the user's svn config, SVN_SSH, the URL's tunnel).
USER_TUNNELS = {
    "in the user's config": ("[tunnels]\nssh = ssh -q -p {port} -i {key}\n", None, "ssh"),
    "in SVN_SSH": ("", "ssh -q -p {port} -i {key}", "ssh"),
    # The words after an unset $SVN_SSH are the tunnel (the launcher's own SVN_SSH does not replace them).
    "after an unset $SVN_SSH": ("[tunnels]\nssh = $SVN_SSH ssh -q -p {port} -i {key}\n", None, "ssh"),
    # svn's parser: names in any case, a value continued on the next line; its words: a quoted program.
    "a tunnel of another name": ('[TUNNELS]\nMine = "{bin}/ssh" -q -p {port}\n  -i {key}\n', None, "mine"),
}


@pytest.mark.parametrize("case", sorted(USER_TUNNELS))
def test_the_users_own_ssh_tunnel_with_a_shared_connection_asked_for(make_driver, svn_repo, svn_sshd, sharing_ssh,
                                                                     tmp_path, monkeypatch, case):
    config, svn_ssh, scheme = USER_TUNNELS[case]
    sharing_ssh(reach=False)
    words = dict(port=svn_sshd.port, key=svn_sshd.key_path, bin=tmp_path / "bin")
    home = tmp_path / "home"
    (home / ".subversion").mkdir(parents=True)
    (home / ".subversion" / "config").write_text(config.format(**words))
    monkeypatch.setenv("HOME", str(home))
    if svn_ssh:
        monkeypatch.setenv("SVN_SSH", svn_ssh.format(**words))
    url = svn_ssh_url(svn_sshd, svn_repo).replace("svn+ssh:", "svn+%s:" % scheme) + "/trunk"
    plain = str(tmp_path / "plain")
    first = svn("checkout", url, plain, check=False)  # plain svn: ssh becomes the master, binds its socket
    assert first.returncode == 0, first.stderr
    d = make_driver(url)
    assert relative(d.checkout(), d._working_path) == plain_entries(first.stdout, plain)
    os.remove(os.path.join(d._working_path, "a.txt"))
    assert [e["state"] for e in d.update()] == ["restored"]
    assert tree(d._working_path) == tree(plain)


# ---- a working path inside a larger working copy ---------------------------------------------------

class Nested:
    """Repository with trunk/sub (s.txt) and lib (l.txt); two working copies of trunk, `outer` for the
    driver and `plain` for plain svn."""

    def __init__(self, tmp_path):
        self.tmp = tmp_path
        self.url = make_repo(tmp_path / "repos", "repo", {"sub/s.txt": "s\n", "t.txt": "t\n"})
        svn("mkdir", "-q", "-m", "lib", self.url + "/lib")
        self.commit("lib", {"l.txt": "l\n"})
        self.outer, self.plain = str(tmp_path / "outer"), str(tmp_path / "plain")
        for wc in (self.outer, self.plain):
            svn("checkout", "-q", self.url + "/trunk", wc)

    def commit(self, path, files=(), links=(), externals=None):
        wc = self.tmp / "scratch"
        svn("checkout", "-q", self.url + "/" + path, str(wc))
        for name, text in dict(files).items():
            new = not (wc / name).exists()
            (wc / name).write_text(text)
            if new:
                svn("add", "-q", str(wc / name))
        for name, target in dict(links).items():
            os.symlink(target, wc / name)
            svn("add", "-q", str(wc / name))
        if externals:
            svn("propset", "-q", "svn:externals", externals, str(wc))
        svn("commit", "-q", "-m", "change", str(wc))
        subprocess.run(["rm", "-rf", str(wc)], check=True)


def test_a_working_path_inside_a_larger_working_copy(make_driver, tmp_path, temp_parent):
    r = Nested(tmp_path)
    url = r.url + "/trunk/sub"
    d = make_driver(url, dst=os.path.join(r.outer, "sub"))
    plain = os.path.join(r.plain, "sub")
    assert d.is_source_dir() and d.can_reuse_by(url)
    r.commit("trunk/sub", {"s.txt": "s2\n", "n.txt": "n\n"})
    assert relative(d.update(), d._working_path) == plain_entries(svn("update", plain).stdout, plain)
    r.commit("trunk/sub", {"s.txt": "s3\n"}, externals="^/lib ext")
    assert relative(d.checkout(), d._working_path) == plain_entries(svn("checkout", url, plain).stdout, plain)
    assert d.cleanup() is None and svn("cleanup", plain).returncode == 0
    assert tree(r.outer) == tree(r.plain)
    assert svn("status", cwd=r.outer).stdout == svn("status", cwd=r.plain).stdout
    assert os.listdir(temp_parent) == []


def test_a_checkout_into_a_new_directory_of_a_working_copy_bounds_by_that_directory(make_driver, tmp_path):
    # svn makes a working copy of its own there and only reads the enclosing one, so the enclosing one
    # stays out of reach: an external placed through a link into it is refused.
    r = Nested(tmp_path)
    r.commit("lib", links={"lnk": "../sub"}, externals="^/trunk/sub lnk/ext")
    d = make_driver(r.url + "/lib", dst=os.path.join(r.outer, "new"))
    with pytest.raises(ScmCommandError, match=DENIED):
        d.checkout()
    assert sorted(os.listdir(os.path.join(r.outer, "sub"))) == ["s.txt"]
    assert os.path.isfile(os.path.join(r.outer, "new", "l.txt")) and os.path.isdir(os.path.join(r.outer, "new", ".svn"))
    assert svn("status", cwd=r.outer).stdout == "?       new\n"
