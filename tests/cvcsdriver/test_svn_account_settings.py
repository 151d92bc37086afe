"""The user's svn storage settings govern the user's own credential cache, never the call's: with any
of them a right account checks out and updates as plain svn does with it, over http and svn://, while
every other setting of the user's (here a proxy in the same group) still applies and the user's files
stay as they were, byte for byte."""
import os
import subprocess
import uuid

import pytest

from tests.cvcsdriver.conftest import FILES
from tests.cvcsdriver.svn_servers import HTTP_PASSWORD, HTTP_USER

# The group carries the user's proxy for the server beside the storage setting (svn:// reads no proxy).
GROUP = "[groups]\n{group} = {host}\n[{section}]\nhttp-proxy-host = 127.0.0.1\nhttp-proxy-port = {proxy}\n"

# name: (servers, config).
FORMS = {
    "group store-passwords": (GROUP + "store-passwords = no\n", ""),
    "group store-auth-creds": (GROUP + "store-auth-creds = no\n", ""),
    "group store-plaintext-passwords": (GROUP + "store-plaintext-passwords = no\n", ""),
    "a * group": (GROUP.replace("{host}", "*") + "store-auth-creds = no\n", ""),
    # svn's parser: names in any case, CR LF line ends, a value taken from [DEFAULT], a group named
    # after a storage setting, another option's value continued on the next line.
    "spellings": ("[DEFAULT]\nno-store = no\n[GROUPS]\r\nstore-passwords = {host}\r\n[Store-Passwords]\r\n"
                  "http-proxy-host = 127.0.0.1\r\nhttp-proxy-exceptions = elsewhere,\r\n\tnowhere\r\n"
                  "Store-Auth-Creds : no\r\nhttp-proxy-port = {proxy}\r\nSTORE-PASSWORDS = %(no-store)s\r\n", ""),
    "[auth] store-passwords": (GROUP, "[auth]\nstore-passwords = no\n"),
    "[auth] store-auth-creds": (GROUP, "[auth]\nstore-auth-creds = no\n"),
}


def lived_in_home(home, form, proxy_port):
    """A ~/.subversion as users have it: the settings of `form`, an account saved for another server,
    a server certificate accepted before."""
    servers, config = FORMS[form]
    user = home / ".subversion"
    (user / "auth" / "svn.simple").mkdir(parents=True)
    (user / "auth" / "svn.ssl.server").mkdir()
    (user / "auth" / "svn.simple" / "0f1e2d3c").write_text(
        "K 8\npasswd\nV 5\nsaved\nK 15\nsvn:realmstring\nV 25\n<http://elsewhere:80> svn\nEND\n")
    (user / "auth" / "svn.ssl.server" / "4b5a6978").write_text("accepted\n")
    (user / "servers").write_bytes(servers.format(group="ours", section="ours", host="127.0.0.1",
                                                  proxy=proxy_port).encode())
    (user / "config").write_text(config)


def snapshot(root):
    return {os.path.relpath(os.path.join(base, n), root): open(os.path.join(base, n), "rb").read()
            for base, _, names in os.walk(root) for n in names}


def plain_svn_checkout(url, wc):
    return subprocess.run(["svn", "checkout", "-q", url, str(wc), "--non-interactive", "--username", HTTP_USER,
                           "--password-from-stdin"], input=HTTP_PASSWORD, text=True, capture_output=True)


@pytest.mark.parametrize("scheme", ["http", "svn"])
@pytest.mark.parametrize("form", sorted(FORMS))
def test_the_users_storage_settings_never_refuse_the_account(make_driver, svn_httpd, svnserve, proxy, tmp_path,
                                                             monkeypatch, temp_parent, form, scheme):
    name = "store-" + uuid.uuid4().hex[:8]
    url = (svn_httpd.add_repo(name, FILES) if scheme == "http" else svnserve.add_repo(name, FILES)) + "/trunk"
    home = tmp_path / "home"
    lived_in_home(home, form, proxy.port)
    monkeypatch.setenv("HOME", str(home))
    done = plain_svn_checkout(url, tmp_path / "plain")
    assert done.returncode == 0, done.stderr
    before = snapshot(home / ".subversion")
    proxied = proxy.connections
    d = make_driver(url, username=HTTP_USER, password=HTTP_PASSWORD)
    assert sorted(os.path.relpath(e["filepath"], d._working_path) for e in d.checkout()) == [
        "-dash.txt", "a.txt", "dir x", "dir x/b.txt"]
    os.remove(os.path.join(d._working_path, "a.txt"))
    assert [e["state"] for e in d.update()] == ["restored"]
    if scheme == "http":
        assert proxy.connections > proxied       # the group's proxy carried the driver's runs too
    assert snapshot(home / ".subversion") == before
    assert os.listdir(temp_parent) == []
