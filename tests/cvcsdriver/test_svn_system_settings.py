"""The machine's own svn settings (/etc/subversion) reach checkout and update as they reach plain svn,
merged with the user's as svn merges them: a site that sends its server's traffic through a proxy (with
an account, where the call reads svn's settings into a directory of its own), a site's ssh tunnel (where
the call switches ssh's connection sharing off in it). A stand-in /etc/subversion is mounted for a child
process of the test's own, which runs plain svn and the driver side by side."""
import json
import os
import socket
import sys
import uuid

import pytest

from tests.cvcsdriver.conftest import FILES
from tests.cvcsdriver.svn_servers import HTTP_PASSWORD, HTTP_USER, svn_ssh_url
from tests.support.mount_namespace import run_with_mounts

# Runs in the mount namespace: plain svn's checkout, then the driver's checkout, update and remote info,
# each with the account (argv[3], "" for none); prints what each gave.
CHILD = """
import json, os, subprocess, sys
from src._cvcsdriver import CvcsDriver
from src._scmbase import ScmParmes
url, work, user = sys.argv[1:4]
password = os.environ.pop("CHILD_PASSWORD", None)
account = ["--username", user, "--password-from-stdin"] if user else []
plain = subprocess.run(["svn", "checkout", "-q", url, os.path.join(work, "plain"), "--non-interactive"] + account,
                       input=password or "", text=True, capture_output=True)
d = CvcsDriver(ScmParmes(url=url, dst=os.path.join(work, "wc"), username=user or None, password=password),
               stdout_filepath=None, stderr_filepath=None)
def outcome(call):
    try:
        return call()
    except Exception as e:
        return [type(e).__name__, str(e)]
def update():
    os.remove(os.path.join(d._working_path, "a.txt"))
    return [e["state"] for e in d.update()]
print(json.dumps({
    "plain": plain.stderr if plain.returncode else "ok",
    "checkout": outcome(lambda: sorted(os.path.relpath(e["filepath"], d._working_path) for e in d.checkout())),
    "update": outcome(update),
    "info": outcome(lambda: d.info_by_remote().commit_revision),
}))
"""

# The site names the proxy's host and a port nothing listens on; the user's file names the port of
# the relay to the server. Read in svn's order (the machine's, then the user's), the relay carries
# every request; the machine's file alone or the user's alone reaches no server. The site's group
# also keeps passwords out of the cache, which the call's own cache overrules.
SITE = ("[groups]\nsite = 127.0.0.2\n[site]\nstore-passwords = no\n"
        "[global]\nhttp-proxy-host = 127.0.0.1\nhttp-proxy-port = {closed}\n")
USER = "[global]\r\nhttp-proxy-port = {relay}\r\n"

CASES = {
    "merged": (SITE, USER),
    "a byte-order mark opens the user's file": (SITE, "\ufeff" + USER),
    # svn refuses a file whose first setting stands before any section, the user's here.
    "the user's file opens with an option": (SITE, "http-timeout = 30\n" + USER),
}


def run_child(site, url, work, user, **env):
    """CHILD in a namespace where /etc/subversion is `site`; what it printed."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path), **env)
    done = run_with_mounts({"/etc/subversion": site}, [sys.executable, "-c", CHILD, url, str(work), user],
                           env=env, capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.mark.parametrize("case", sorted(CASES))
def test_the_machines_settings_reach_checkout_and_update_with_an_account(svn_httpd, proxy, tmp_path, temp_parent,
                                                                        monkeypatch, case):
    name = "site-" + uuid.uuid4().hex[:8]
    svn_httpd.add_repo(name, FILES)
    # Apache listens on 127.0.0.1 alone: 127.0.0.2 is reached through the relay or not at all.
    url = "http://127.0.0.2:%d/svn/%s/trunk" % (svn_httpd.port, name)
    site, user = CASES[case]
    etc = tmp_path / "etc-subversion"
    etc.mkdir()
    (etc / "servers").write_text(site.format(closed=closed_port()))
    (etc / "config").write_text("[miscellany]\n")
    home = tmp_path / "home"
    (home / ".subversion").mkdir(parents=True)
    (home / ".subversion" / "servers").write_bytes(user.format(relay=proxy.port).encode())
    monkeypatch.setenv("HOME", str(home))
    result = run_child(etc, url, tmp_path, HTTP_USER, TMPDIR=str(temp_parent), CHILD_PASSWORD=HTTP_PASSWORD)
    if case == "the user's file opens with an option":
        assert "E200002" in result["plain"]
        kind, message = result["checkout"]
        assert kind == "ScmCommandError" and "E200002" in message
    else:
        assert result == {"plain": "ok", "checkout": ["-dash.txt", "a.txt", "dir x", "dir x/b.txt"],
                          "update": ["restored"], "info": 2}
        assert proxy.connections > 0
    assert os.listdir(temp_parent) == []


@pytest.mark.usefixtures("landlock")
def test_the_machines_ssh_tunnel_with_a_shared_connection_asked_for(svn_repo, svn_sshd, sharing_ssh, tmp_path,
                                                                    temp_parent, monkeypatch):
    # The site's tunnel carries the port and the key; the user's ssh configuration asks for sharing.
    sharing_ssh(reach=False)
    etc = tmp_path / "etc-subversion"
    etc.mkdir()
    (etc / "config").write_text("[tunnels]\nssh = ssh -q -p %d -i %s\n" % (svn_sshd.port, svn_sshd.key_path))
    (etc / "servers").write_text("[global]\n")
    home = tmp_path / "home"
    home.mkdir()
    monkeypatch.setenv("HOME", str(home))
    url = svn_ssh_url(svn_sshd, svn_repo) + "/trunk"
    result = run_child(etc, url, tmp_path, "", TMPDIR=str(temp_parent))
    assert result == {"plain": "ok", "checkout": ["-dash.txt", "a.txt", "dir x", "dir x/b.txt"],
                      "update": ["restored"], "info": 2}
    assert os.listdir(temp_parent) == []
