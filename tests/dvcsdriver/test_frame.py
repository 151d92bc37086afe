"""The command frame: quoting, environment builders, line handlers and error classification."""
import logging
import os
import subprocess
import sys

import pytest

from src import _scmbase as base

HOSTILE = ["plain", "with blank", "dollar $HOME", "quote ' single", 'quote " double', "back`tick`", "semi;colon",
           "new\nline", "back\\slash", "$(touch /tmp/pwned)", "'$x'\"`y`\\", "-dash"]


@pytest.mark.parametrize("path", HOSTILE)
def test_format_path_round_trips_through_sh(make_driver, path):
    quoted = make_driver()._format_path(path)
    assert quoted[0] == ("'" if "$" in path else '"')
    out = subprocess.run(["/bin/sh", "-c", "printf %s " + quoted], capture_output=True, text=True).stdout
    assert out == path


def test_format_path_on_windows_uses_double_quotes(make_driver, monkeypatch):
    driver = make_driver()
    monkeypatch.setattr(sys, "platform", "win32")
    assert driver._format_path("C:\\a $b\\") == '"C:\\a $b\\\\"'
    assert driver._format_path('say "hi"') == '"say \\"hi\\""'


def test_locale_env_is_a_copy(make_driver, monkeypatch):
    monkeypatch.setenv("LC_ALL", "C")
    env = make_driver()._update_locale_env()
    assert env["LC_ALL"] == "en_US.UTF-8" and os.environ["LC_ALL"] == "C"
    assert env is not os.environ and type(env) is dict


def test_env_builders_copy_vs_in_place(make_driver, tmp_path):
    key = tmp_path / "k"
    key.write_text("x")
    driver = make_driver("git@host:r.git", ssh_file=str(key))
    private = {"A": "1"}
    assert driver._update_env_with_git_ssh(private) is private
    assert private["GIT_SSH"] == driver._git_ssh_var["GIT_SSH"] and "GIT_SSH" not in os.environ
    assert driver._update_env_with_git_ssh() is os.environ
    assert os.environ["SSH_FILE"] == str(key)
    assert driver._update_env_with_disable_lfs() is os.environ and os.environ["GIT_LFS_SKIP_SMUDGE"] == "1"
    plain = make_driver()
    untouched = {"A": "1"}
    assert plain._update_env_with_git_ssh(untouched) is untouched and untouched == {"A": "1"}


@pytest.mark.parametrize("line, collected", [
    ("", False),
    ("warning: something", False),
    ("Warning: Permanently added", False),
    ("Downloading big.bin (1 KB)", False),
    ("warning: setlocale: LC_ALL: cannot change locale (en_US.UTF-8)", False),
    ("bash: warning: setlocale: LC_ALL: cannot change locale (en_US.UTF-8)", False),
    ("The file will have its original line endings in your working directory", False),
    ("   warning: indented", True),
    ("fatal: not a git repository", True),
    # Lone surrogates (undecodable bytes, or any other) never make a handler raise.
    ("warning: \ud800", False),
    ("fatal: \ud800 \udc80", True),
])
def test_base_error_callback(make_driver, caplog, line, collected):
    datadict = {}
    with caplog.at_level(logging.WARNING, logger="dvcsdriver"):
        assert make_driver()._base_error_callback(line, datadict) is None
    assert datadict == ({"errlines": [line]} if collected else {})
    logged = [r.getMessage() for r in caplog.records]
    assert logged == (["setlocale warning: " + line] if line.startswith("bash: warning: setlocale") else [])


@pytest.mark.parametrize("line, is_error", [
    ("", False), ("warning: x", False), ("Warning: x", False), ("error: x", True),
    ("fatal: remote error: Git repository not found", True),
    ("remote: fatal: Authentication failed for 'https://h/'", True),
    ("fatal: clone of 'x' into submodule path 'y' failed", True),
    ("Failed to recurse into submodule path 'x'", True), ("Aborting", True), ("aborting x", True),
    ("Receiving objects: 100% (3/3), done.", False), ("Cloning into 'wc'...", False),
    ("fatal: \ud800", True), ("\ud800 fatal:", False),
])
def test_match_error_msg(make_driver, line, is_error):
    assert make_driver()._match_error_msg(line) is is_error


OID = "0123456789abcdef0123456789abcdef01234567"


@pytest.mark.parametrize("text, kind", [
    ("fatal: Authentication failed for 'https://host/r.git/'", base.ScmAuthFailedError),
    ("fatal: bad object " + OID, base.ScmRevisionNotFoundError),
    ("fatal: bad object " + OID[:39], base.ScmCommandError),
    ("fatal: reference is not a tree: " + OID, base.ScmRevisionNotFoundError),
    ("fatal: remote error: Git repository not found", base.ScmNotFoundOrNoPermError),
    ("fatal: 'group/r.git':repository not found: x", base.ScmNotFoundOrNoPermError),
    ('fatal: Load key "/k": invalid format', base.ScmSSHKeyInvalidError),
    ("fatal: Path 'a.txt' does not exist in 'HEAD'", base.ScmPathNotExistError),
    ("fatal: path 'a.txt' does not exist in 'HEAD'", base.ScmPathNotExistError),
    ("fatal: path 'a.txt' exists on disk, but not in 'HEAD'", base.ScmPathNotExistError),
    ("error: pathspec 'nope' did not match any file(s) known to git", base.ScmCommandError),
    ("fatal: pathspec 'nope' did not match any file(s) known to git.", base.ScmBranchNotExistError),
    ("fatal: pathspec 'nope' did not match any files known to git.", base.ScmBranchNotExistError),
    ("fatal: remote error: Git:Server error, please contact administrator.", base.ScmNetworkError),
    # The first line decides ...
    ("error: x\nfatal: bad object " + OID, base.ScmCommandError),
    # ... but a server's own leading "remote:" lines are passed over.
    ("remote: HTTP Basic: Access denied\nfatal: Authentication failed for 'https://h/'", base.ScmAuthFailedError),
    ("remote: only this", base.ScmCommandError),
    ("fatal: bad object " + OID + "\nerror: \udcff undecodable", base.ScmRevisionNotFoundError),
])
def test_error_classification(make_driver, text, kind):
    driver = make_driver()
    exc = driver._cmd_error_match(text)
    assert type(exc) is kind and str(exc) == text
    with pytest.raises(kind) as raised:
        driver._cmd_error_check({"errlines": text.split("\n")})
    assert str(raised.value) == text


def test_error_check_takes_any_lone_surrogate(make_driver):
    with pytest.raises(base.ScmRevisionNotFoundError):
        make_driver()._cmd_error_check({"errlines": ["fatal: bad object " + OID, "\ud800"]})


def test_no_error_lines_raise_nothing(make_driver):
    driver = make_driver()
    assert driver._cmd_error_check({}) is None
    assert driver._cmd_error_check({"errlines": []}) is None


def test_internal_host_row_and_scrub(make_driver, dvcs):
    driver = make_driver()
    text = "fatal: could not read Username for 'http://git.corp:8080': terminal prompts disabled"
    assert type(driver._cmd_error_match(text)) is base.ScmCommandError  # no host configured: row never tried
    dvcs.INTERNAL_GIT_HOST = "git.corp:8080"
    assert type(driver._cmd_error_match(text)) is base.ScmAuthFailedError
    assert type(driver._cmd_error_match(text.replace("terminal prompts disabled", "No such device or address"))) \
        is base.ScmAuthFailedError
    dvcs.INTERNAL_GIT_HOST = "git.corp"  # matched literally: "." is no wildcard
    assert type(driver._cmd_error_match(text.replace("git.corp", "gitXcorp"))) is base.ScmCommandError


def test_error_text_never_carries_credentials(make_driver, dvcs):
    driver = make_driver("https://host/r.git", username="us er", password="s3cr:t@")
    lines = ["fatal: Authentication failed for 'https://%s" % driver._auth_info + "host/r.git/'",
             "fatal: unable to access 'https://other:pw@elsewhere/x.git/'",
             "error: token://tok3n@mirror/x and plain user:pass@host"]
    with pytest.raises(base.ScmAuthFailedError) as raised:
        driver._cmd_error_check({"errlines": lines})
    text = str(raised.value)
    for secret in ("s3cr", "us%20er", "pw@", "tok3n", "pass@"):
        assert secret not in text
    assert text.startswith("fatal: Authentication failed for 'https://host/r.git/'")
    # An scp-like address has no password and stays readable.
    with pytest.raises(base.ScmCommandError, match="fatal: git@host:group/r.git x"):
        driver._cmd_error_check({"errlines": ["fatal: git@host:group/r.git x"]})


@pytest.mark.parametrize("line, shown", [
    ("fatal: unable to access 'https://ann:p@ss:w/rd@host/r.git/'", "fatal: unable to access 'https://host/r.git/'"),
    ("error: ann:p@ss:w/rd@host refused", "error: host refused"),
    ("error: the password p@ss:w/rd alone", "error: the password  alone"),
])
def test_password_holding_at_is_scrubbed_wherever_it_stands(make_driver, caplog, line, shown):
    driver = make_driver("https://host/r.git", username="ann", password="p@ss:w/rd")
    with pytest.raises(base.ScmCommandError) as raised:
        driver._cmd_error_check({"errlines": [line]})
    assert str(raised.value) == shown
    # The runner's own filter takes it out of what it shows or logs, too.
    import re
    for pattern, repl in driver._filter_keywords.items():
        if pattern is not None:
            line = re.sub(pattern, repl, line)
    assert "ss:w" not in line
