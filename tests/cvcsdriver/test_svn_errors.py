"""The stderr filter and the classification of a run's error lines."""
import logging

import pytest

from src._scmbase import ScmAuthFailedError, ScmCommandError, ScmNetworkError
from tests.support.replay import Reply

BAD_GATEWAY = "svn: E175002: Unexpected HTTP status 502 'Bad Gateway' on '/svn/r'"
NO_CREDENTIALS = "svn: E215004: No more credentials or we tried too many times."


@pytest.mark.parametrize("lines, collected", [
    (["", "Skipping binary file: 'x.bin'"], None),
    (["bash: warning: setlocale: LC_ALL: cannot change locale (en_US.UTF-8)"], None),
    (["svn: warning: cannot set LC_CTYPE locale", "svn: warning: environment variable LC_ALL is en_US.UTF-8",
      "svn: warning: please check that your locale name is correct"], None),
    # Whichever variable svn or the shell names.
    (["svn: warning: environment variable LANG is xx_YY.UTF-8",
      "svn: warning: environment variable LC_CTYPE is xx_YY.UTF-8",
      "svn: warning: environment variable LC_MESSAGES is C.UTF-8"], None),
    (["bash: warning: setlocale: LC_MESSAGES: cannot change locale (xx_YY.UTF-8)"], None),
    (["svn: warning: environment variable  is x"], ["svn: warning: environment variable  is x"]),
    (["svn: warning: W200007: something else"], ["svn: warning: W200007: something else"]),
    (["   "], ["   "]),
    (["svn: E155007: '/x' is not a working copy", ""], ["svn: E155007: '/x' is not a working copy"]),
])
def test_stderr_filter(make_driver, lines, collected, caplog):
    d = make_driver()
    datadict = {}
    with caplog.at_level(logging.WARNING, logger="cvcsdriver"):
        for line in lines:
            assert d._base_error_callback(line, datadict) is None
    assert datadict.get("errlines") == collected
    if collected is None and lines[0]:
        assert caplog.messages == ["setlocale warning: %s" % line for line in lines]
    elif collected:
        assert caplog.messages == []


@pytest.mark.parametrize("variable", ["LANG", "LC_CTYPE", "LC_ALL"])
def test_a_missing_locale_in_the_environment_fails_no_run(svn_wc, monkeypatch, variable):
    for name in ("LC_ALL", "LC_CTYPE", "LANG", "LANGUAGE"):
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setenv(variable, "xx_YY.UTF-8")
    assert svn_wc.get_uncommit_files() == []        # a run without the English environment
    assert svn_wc.get_file_list() == ["-dash.txt", "a.txt", "dir x/b.txt"]


@pytest.mark.parametrize("lines, kind", [
    (["svn: E170000: other", BAD_GATEWAY + " more"], ScmNetworkError),
    ([NO_CREDENTIALS], ScmAuthFailedError),
    ([NO_CREDENTIALS[:-1] + "!"], ScmAuthFailedError),
    ([NO_CREDENTIALS[:-1]], ScmCommandError),
    ([NO_CREDENTIALS, BAD_GATEWAY], ScmNetworkError),     # table order, not line order
    (["svn: E160006: No such revision 99"], ScmCommandError),
])
def test_classification(make_driver, lines, kind):
    d = make_driver()
    with pytest.raises(ScmCommandError) as err:
        d._cmd_error_check({"errlines": lines})
    assert type(err.value) is kind and str(err.value) == "\n".join(lines)
    made = d._cmd_error_match("\n".join(lines))
    assert type(made) is kind and str(made) == "\n".join(lines)


def test_no_error_lines(make_driver):
    d = make_driver()
    assert d._cmd_error_check({}) is None and d._cmd_error_check({"errlines": []}) is None


BANNER = "Welcome to the build server"
KNOWN = "Warning: Permanently added '[127.0.0.1]:2222' (ED25519) to the list of known hosts."


@pytest.mark.parametrize("stderr, returncode, raised", [
    # What svn itself says fails the run, whatever its exit status.
    (["svn: E200000: broken"], 0, "svn: E200000: broken"),
    (["svn: warning: W200000: odd"], 0, "svn: warning: W200000: odd"),
    ([BANNER, "svn: E200000: broken"], 0, "svn: E200000: broken"),
    # Another program's lines (a tunnel's banner, ssh's notices) in a run svn ended with status 0.
    ([BANNER, KNOWN], 0, None),
    (["svn: E1: not svn's form"], 0, None),
    # A run that failed raises with every line; without a status reported the lines alone judge.
    ([BANNER], 1, BANNER),
    ([BANNER], None, BANNER),
])
def test_stderr_of_a_run_that_succeeded(make_driver, replay, caplog, stderr, returncode, raised):
    d = make_driver("svn://h/r")
    replay(Reply(stdout=["A    x"], stderr=stderr, returncode=returncode))
    with caplog.at_level(logging.INFO, logger="cvcsdriver"):
        if raised is None:
            assert [e["filepath"] for e in d.checkout(retry_times=0)] == ["x"]
            assert caplog.messages == ["svn stderr (the run succeeded): " + line for line in stderr]
            return
        with pytest.raises(ScmCommandError) as err:
            d.checkout(retry_times=0)
    assert type(err.value) is ScmCommandError and str(err.value) == raised


def test_error_text_is_scrubbed(make_driver, replay, caplog):
    d = make_driver("http://h/r", username="u", password="s3cr:t@pw")
    replay(Reply(stderr=["svn: E1: http://u:s3cr:t@pw@h/r failed s3cr%3At%40pw s3cr:t@pw"]))
    with pytest.raises(ScmCommandError) as err:
        d.info_by_remote()
    assert "s3cr" not in str(err.value) and "u:" not in str(err.value)


@pytest.mark.parametrize("password, line, kind", [
    ("status 502", BAD_GATEWAY, ScmNetworkError),   # shorter secrets are scrubbed only as credentials
    ("credentials", NO_CREDENTIALS, ScmAuthFailedError),
])
def test_kind_is_chosen_on_the_client_text_not_the_scrubbed_one(make_driver, password, line, kind):
    d = make_driver("http://h/r", username="u", password=password)
    made = d._cmd_error_match(line)
    assert type(made) is kind and password not in str(made)
