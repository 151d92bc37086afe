"""URL forms, the credential part of an http(s) URL, the SSH port and the SSH set-up."""
import os
import stat
import subprocess
import sys

import pytest

from src._scmbase import ScmCommandError, ScmSSHKeyNotFoundError


@pytest.fixture
def key_file(tmp_path):
    path = tmp_path / "id_test"
    path.write_text("not a real key\n")
    return str(path)


@pytest.mark.parametrize("url, key, creds, expected", [
    ("https://host/group/repo.git", True, False, "git@host:group/repo.git"),
    ("http://host/group/repo.git", True, False, "git@host:group/repo.git"),
    ("http://host:880/group/repo.git", True, False, "git@host:group/repo.git"),
    ("git@host:group/repo.git", True, False, "git@host:group/repo.git"),
    ("ssh://git@host:222/group/repo.git", True, True, "ssh://git@host:222/group/repo.git"),
    ("ssh://git@host:222/group/repo.git", True, False, "ssh://git@host:222/group/repo.git"),
    # A converted scp-like URL carries a password, so it goes over https.
    ("git@host:group/repo.git", False, True, "https://host/group/repo.git"),
    ("https://host/group/repo.git", False, True, "https://host/group/repo.git"),
    ("git@host:group/repo.git", True, True, "https://host/group/repo.git"),
    # The password wins over the key (no ssh set-up beside it): an http(s) URL stays as it is.
    ("https://host/group/repo.git", True, True, "https://host/group/repo.git"),
    ("http://host:880/group/repo.git", True, True, "http://host:880/group/repo.git"),
    ("https://host/group/repo.git", True, "password alone", "https://host/group/repo.git"),
    ("/srv/repo.git", False, False, "/srv/repo.git"),
])
def test_url_form(make_driver, key_file, caplog, url, key, creds, expected):
    kwargs = {"ssh_file": key_file} if key else {}
    if creds:
        kwargs.update(username=None if creds == "password alone" else "u", password="p")
    driver = make_driver(url, **kwargs)
    assert driver.parmes_dict["url"] == expected
    caplog.clear()
    with caplog.at_level("INFO", logger="dvcsdriver"):
        assert driver._format_scm_url_type_with_auth_info(url) == expected
    assert bool(caplog.records) == (expected != url)


# What git makes of the ssh form: the host ssh is asked for and the repository path, read by a stand-in
# ssh that records its arguments; None where the URL has no path to read.
@pytest.mark.parametrize("url, expected, host, path", [
    ("http://host:38413/ext.git", "git@host:ext.git", "git@host", "ext.git"),
    ("https://host:8443/group/repo.git", "git@host:group/repo.git", "git@host", "group/repo.git"),
    ("http://host:/r.git", "git@host:r.git", "git@host", "r.git"),
    ("http://ann@host/group/repo.git", "git@host:group/repo.git", "git@host", "group/repo.git"),
    ("https://ann:s3cr3t@host:8443/group/repo.git", "git@host:group/repo.git", "git@host", "group/repo.git"),
    # The user information runs to the authority's last "@", whatever the password holds.
    ("https://ann:s3cr3t@#?x@host/r.git", "git@host:r.git", "git@host", "r.git"),
    ("https://host:8443/p@th/r.git", "git@host:p@th/r.git", "git@host", "p@th/r.git"),
    ("http://[::1]:8080/r.git", "git@[::1]:r.git", "git@::1", "r.git"),
    ("http://[::1]/r.git", "git@[::1]:r.git", "git@::1", "r.git"),
    ("https://ann:s3cr3t@[fe80::1]:8443/g/r.git", "git@[fe80::1]:g/r.git", "git@fe80::1", "g/r.git"),
    ("http://host/group/repo.git", "git@host:group/repo.git", "git@host", "group/repo.git"),
    # Without a path, as without a port today: no scp-like address either way.
    ("http://host:8080", "git@host", None, None),
    ("https://ann:s3cr3t@host", "git@host", None, None),
    ("http://host", "git@host", None, None),
    # Text after ":" that is no port is not taken for one.
    ("http://host:abc/r.git", "git@host:abc:r.git", "git@host", "abc:r.git"),
])
def test_ssh_form_drops_the_http_port_and_account(make_driver, key_file, caplog, tmp_path, url, expected, host,
                                                   path):
    driver = make_driver("git@host:top.git", ssh_file=key_file)
    with caplog.at_level("DEBUG"):
        assert driver._format_scm_url_type_with_auth_info(url) == expected
    assert [r.getMessage() for r in caplog.records] == ["convert scm_url to git protocol"]
    if host is None:
        return
    fake_ssh = tmp_path / "ssh"
    fake_ssh.write_text('#!/bin/sh\nprintf "%s\\n" "$@" > "$0.args"\nexit 1\n')
    fake_ssh.chmod(0o755)
    subprocess.run(["git", "ls-remote", expected], env=dict(os.environ, GIT_SSH=str(fake_ssh)),
                   capture_output=True, timeout=60)
    words = (tmp_path / "ssh.args").read_text().split("\n")
    assert words[-3:] == [host, "git-upload-pack '%s'" % path, ""]


@pytest.mark.parametrize("url, expected", [
    ("https://host/r.git", "https://u:p@host/r.git"),
    ("http://old:secret@host/r.git", "http://u:p@host/r.git"),
    ("https://olduser@host/r.git", "https://u:p@host/r.git"),
    ("git@host:group/r.git", "git@host:group/r.git"),
    ("ssh://git@host/r.git", "ssh://git@host/r.git"),
    ("/srv/r.git", "/srv/r.git"),
])
def test_add_auth_info(make_driver, url, expected):
    driver = make_driver("https://host/r.git", username="u", password="p")
    assert driver._add_auth_info(url) == expected


@pytest.mark.parametrize("url, kwargs, expected", [
    ("ssh://git@host:222/group/repo.git", {}, "222"),
    ("ssh://git@host:222/group/repo.git", {"port": 2200}, "222"),
    ("ssh://git@host/group/repo.git", {"port": 2200}, 2200),
    ("ssh://git@host:222", {}, 22),
    ("git@host:group/repo.git", {}, 22),
    ("https://host:8443/group/repo.git", {"port": "2022"}, "2022"),
])
def test_ssh_port(make_driver, url, kwargs, expected):
    driver = make_driver()
    assert driver._get_git_ssh_port(url, **kwargs) == expected


def test_missing_key_file_fails_unless_a_password_is_set(make_driver, tmp_path):
    missing = str(tmp_path / "nope")
    with pytest.raises(ScmSSHKeyNotFoundError, match="SSH key file does not exist: " + missing):
        make_driver("git@host:r.git", ssh_file=missing)
    assert make_driver("git@host:r.git", ssh_file=missing, password="pw")._git_ssh_var == {}
    assert make_driver("git@host:r.git")._git_ssh_var == {}


def test_wrapper_script_is_private_and_carries_this_drivers_port(make_driver, key_file, tmp_path):
    drivers = [make_driver("ssh://git@host:2201/r.git", ssh_file=key_file),
               make_driver("git@host:r.git", ssh_file=key_file, port=2202)]
    first, second = (d._git_ssh_var for d in drivers)
    assert set(first) == {"GIT_SSH", "SSH_FILE"} and first["SSH_FILE"] == key_file
    assert os.path.dirname(first["GIT_SSH"]) != os.path.dirname(second["GIT_SSH"])
    script = first["GIT_SSH"]
    assert os.path.basename(script) == "cmd_ssh_script"
    assert stat.S_IMODE(os.stat(os.path.dirname(script)).st_mode) == 0o700
    assert stat.S_IMODE(os.stat(script).st_mode) == 0o700
    lines = open(script).read().split("\n")
    assert lines[0] == "#!/bin/sh" and lines[2] == ""
    assert lines[1] == 'ssh -oPort=2201 -i "$SSH_FILE" -o StrictHostKeyChecking=accept-new "$@"'
    assert "-oPort=2202 " in open(second["GIT_SSH"]).read()

    # The script hands every argument on as one word: run it with a fake ssh that prints them.
    fake_bin = tmp_path / "bin"
    fake_bin.mkdir()
    (fake_bin / "ssh").write_text('#!/bin/sh\nfor a; do printf "[%s]\\n" "$a"; done\n')
    (fake_bin / "ssh").chmod(0o755)
    env = dict(os.environ, PATH=f"{fake_bin}:{os.environ['PATH']}", SSH_FILE="/k ey")
    out = subprocess.run([script, "host", "git-upload-pack 'a b'"], env=env, capture_output=True, text=True).stdout
    assert out.split("\n")[:7] == ["[-oPort=2201]", "[-i]", "[/k ey]", "[-o]", "[StrictHostKeyChecking=accept-new]",
                                   "[host]", "[git-upload-pack 'a b']"]


@pytest.mark.parametrize("port", ["22 -oProxyCommand=touch /tmp/x", "0", "65536", "", True, 3.0, None])
def test_port_that_is_not_a_port_is_refused(make_driver, key_file, port):
    with pytest.raises(ScmCommandError, match="invalid ssh port"):
        make_driver("git@host:r.git", ssh_file=key_file, port=port)


def test_ssh_command_off_linux(make_driver, key_file, monkeypatch):
    monkeypatch.setattr(sys, "platform", "win32")
    driver = make_driver("git@host:r.git", ssh_file=key_file, port="2222")
    assert driver._git_ssh_var == {
        "GIT_SSH_COMMAND": f'ssh -oPort=2222 -i "{key_file}" -o StrictHostKeyChecking=accept-new'}
