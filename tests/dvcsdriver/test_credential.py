"""The global credential helper entry and the authentication probes."""
import logging
import os
import re
import subprocess
import time
from urllib.parse import quote

import pytest

from src import _scmbase as base

USER, PASSWORD = "git-user", "s3cr:t@pw"  # the HTTP fixture's account


def global_helper(cwd):
    proc = subprocess.run(["git", "config", "--global", "--get", "credential.helper"], cwd=cwd,
                          capture_output=True, text=True)
    return proc.stdout.rstrip("\n") if proc.returncode == 0 else None


def approve(cwd, url_host, user, password):
    """Has git store an account through the configured helper."""
    subprocess.run(["git", "credential", "approve"], cwd=cwd, check=True, text=True, capture_output=True,
                   input="protocol=http\nhost=%s\nusername=%s\npassword=%s\n\n" % (url_host, user, password))


@pytest.fixture
def no_prompt_env(monkeypatch):
    # The test environment switches prompts off for everyone; the driver must do it itself.
    monkeypatch.delenv("GIT_TERMINAL_PROMPT", raising=False)


# -- the global helper entry -----------------------------------------------------------------

def test_cache_entry(make_driver, tmp_path):
    driver = make_driver()
    assert driver.set_credential_cache() is None
    assert global_helper(tmp_path) == "cache --timeout=1800"
    driver.set_credential_cache(60)
    assert global_helper(tmp_path) == "cache --timeout=60"
    driver.set_credential_cache(timeout=True)       # an int, as Python's own int checks take it
    assert global_helper(tmp_path) == "cache --timeout=1"


@pytest.mark.parametrize("timeout, name", [(None, "NoneType"), ("60", "str"), ("1 $(touch x)", "str"),
                                           (1.5, "float"), (60.0, "float"), ([60], "list")])
def test_cache_lifetime_that_is_no_integer_is_refused_before_any_run(make_driver, tmp_path, recording, timeout,
                                                                      name):
    driver = make_driver()
    driver.set_credential_cache(42)
    with pytest.raises(TypeError) as info:
        driver.set_credential_cache(timeout)
    assert str(info.value) == "timeout must be an integer, not " + name
    assert len(recording.calls) == 1 and global_helper(tmp_path) == "cache --timeout=42"


def test_store_entry_names_the_file_git_writes(make_driver, tmp_path):
    store = tmp_path / "dir with blank" / "cred$HOME`x`\\s"
    store.parent.mkdir()
    make_driver().set_credential_store(str(store))
    assert global_helper(tmp_path) == 'store --file="%s"' % re.sub(r'([\\"$`])', r"\\\1", str(store))
    approve(tmp_path, "example.com", "u", "p")
    assert store.read_text() == "http://u:p@example.com\n"


@pytest.mark.parametrize("store_file", [None, ""])
def test_store_without_file(make_driver, tmp_path, store_file, recording):
    make_driver().set_credential_cache()
    with pytest.raises(base.ScmCommandError) as info:
        make_driver().set_credential_store(store_file)
    assert str(info.value) == "no specify credential file" and type(info.value) is base.ScmCommandError
    assert global_helper(tmp_path) == "cache --timeout=1800"
    assert len(recording.calls) == 1


def test_unset(make_driver, tmp_path, recording):
    driver = make_driver()
    assert driver.unset_credential_helper() is None  # not set: git fails silently
    driver.set_credential_cache()
    driver.unset_credential_helper()
    assert global_helper(tmp_path) is None
    assert recording.lines[0] == "git config --global --unset credential.helper"
    assert recording.calls[0].kwargs.get("cwd") is None


# -- check_auth over HTTP ----------------------------------------------------------------------

@pytest.fixture
def served(git_http_server, simple_remote):
    git_http_server.add_repo("simple.git", simple_remote.bare)
    return git_http_server


@pytest.mark.timeout(60)
def test_check_auth_with_the_right_password(make_driver, served, recording, no_prompt_env):
    driver = make_driver(served.url_for("simple.git"), username=USER, password=PASSWORD)
    before = dict(os.environ)
    assert driver.check_auth() is True
    assert PASSWORD in served.seen_auth[-1]
    (call,) = recording.calls
    assert call.cmd[-1] == '"%s"' % served.url_for("simple.git")
    assert PASSWORD not in call.line and quote(PASSWORD, safe="") not in call.line
    assert os.environ == before  # the account lived in the child's environment only


@pytest.mark.timeout(60)
def test_check_auth_with_a_wrong_password(make_driver, served, caplog, no_prompt_env):
    driver = make_driver(served.url_for("simple.git"), username=USER, password="wr0ng-secret")
    with caplog.at_level(logging.ERROR, logger="dvcsdriver"):
        assert driver.check_auth() is False
        assert driver.check_auth(1) is False
        with pytest.raises(base.ScmAuthFailedError) as info:
            driver.check_auth(True)
    assert "wr0ng-secret" not in str(info.value)
    assert "fatal: Authentication failed for" in str(info.value)
    assert len(caplog.messages) == 3
    assert all(m.startswith("ScmAuthError: ") and "Authentication failed" in m for m in caplog.messages)
    assert not any("wr0ng" in m for m in caplog.messages)
    assert "%s:wr0ng-secret" % USER in served.seen_auth


@pytest.mark.timeout(30)
def test_check_auth_without_password_fails_fast(make_driver, served, dvcs, no_prompt_env):
    driver = make_driver(served.url_for("simple.git"))
    start = time.monotonic()
    with pytest.raises(base.ScmCommandError, match="terminal prompts disabled") as info:
        driver.check_auth(True)
    assert type(info.value) is base.ScmCommandError
    dvcs.INTERNAL_GIT_HOST = "127.0.0.1:%d" % served.port
    with pytest.raises(base.ScmAuthFailedError):
        driver.check_auth(True)
    assert time.monotonic() - start < 20
    assert served.seen_auth == []


def test_check_auth_refuses_an_option_as_url(make_driver, recording):
    driver = make_driver("--upload-pack=touch x")
    assert driver.check_auth() is False
    with pytest.raises(base.ScmCommandError, match="^invalid url: --upload-pack=touch x$"):
        driver.check_auth(True)
    assert driver.check_auth_with_cache() is False
    assert recording.calls == []


@pytest.mark.timeout(60)
def test_check_auth_over_ssh_with_the_drivers_key(make_driver, git_sshd, simple_remote):
    url = git_sshd.scp_url_for(simple_remote.bare)
    good = make_driver(url, ssh_file=str(git_sshd.key_path), port=git_sshd.port)
    assert good.check_auth(True) is True
    assert "SSH_FILE" not in os.environ and "GIT_SSH" not in os.environ  # the child's environment only
    bad = make_driver(url, ssh_file=str(git_sshd.other_key_path), port=git_sshd.port)
    assert bad.check_auth() is False


# -- check_auth_with_cache -----------------------------------------------------------------------

@pytest.mark.timeout(60)
def test_cache_probe_uses_only_what_git_has(make_driver, served, tmp_path, recording, caplog, no_prompt_env):
    # The driver's own account is not used: without a stored one the server refuses.
    driver = make_driver(served.url_for("simple.git"), username=USER, password=PASSWORD)
    with caplog.at_level(logging.ERROR, logger="dvcsdriver"):
        assert driver.check_auth_with_cache() is False
    assert caplog.messages[0].startswith("ScmLocalAuthError: fatal: could not read Username")
    assert recording.calls[0].kwargs.get("cwd") is None
    assert recording.calls[0].cmd == ["git", "ls-remote", "-q", '"%s"' % served.url_for("simple.git")]

    driver.set_credential_store(str(tmp_path / "store"))
    approve(tmp_path, "127.0.0.1:%d" % served.port, USER, PASSWORD)
    assert driver.check_auth_with_cache() is True


def test_cache_probe_in_a_working_copy_asks_its_remote(make_driver, simple_remote, clone, tmp_path, recording):
    wc = clone
    driver = make_driver("https://unreachable.invalid/r.git", dst=str(wc))
    assert driver.check_auth_with_cache() is True
    assert recording.calls[-1].cmd == ["git", "ls-remote", "-q"]
    assert recording.calls[-1].kwargs["cwd"] == str(wc)

    # A destination without ".git" falls back to the configured URL.
    plain = make_driver(simple_remote.url, dst=str(tmp_path))
    assert plain.check_auth_with_cache() is True
    assert recording.calls[-1].cmd[-1] == '"%s"' % simple_remote.url
