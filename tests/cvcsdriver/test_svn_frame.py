"""The command frame: credential tail, --trust-server-cert, runner keywords, the locale environment,
the date parser and the URL/path tests."""
import datetime
import os
import re

import pytest

from src._scmbase import ScmCommandError
from tests.cvcsdriver.conftest import fed
from tests.support.replay import Reply

PASSWORD = "pa ss'$w@rd"
INFO = ["Path: wc", "URL: svn://h/r/trunk", "Relative URL: ^/trunk", "Repository Root: svn://h/r",
        "Revision: 7", "Last Changed Author: alice", "Last Changed Rev: 7",
        "Last Changed Date: 2024-01-02 03:04:05 +0000 (Tue, 02 Jan 2024)"]


@pytest.fixture
def key(tmp_path):
    path = tmp_path / "id_key"
    path.write_text("k")
    return str(path)


def runs(replay, n=1):
    return replay(*[Reply(stdout=INFO) for _ in range(n)])


@pytest.mark.parametrize("user, password, with_key, account, tunnel", [
    # Over svn+ssh the key and port open the connection, the account is for the server behind it: both.
    ("u", PASSWORD, True, True, True),
    ("u", PASSWORD, False, True, False),
    ("u", "", True, False, True),
    ("", PASSWORD, True, False, True),
    (None, None, False, False, False),
    ("u", None, False, False, False),
])
def test_credential_tail(make_driver, replay, confined, key, user, password, with_key, account, tunnel):
    d = make_driver("svn+ssh://h/r", username=user, password=password, ssh_file=key if with_key else None)
    runner = runs(replay)
    d.info_by_remote()
    d.checkout(revision=5)
    d.update()
    words = ' --username "u" --password-from-stdin --no-auth-cache' if account else ""
    tail = " " + d._ssh_auth_cmd if tunnel else ""
    info = runner.calls[0]
    assert info.line == (fed if account else str)('svn info "svn+ssh://h/r" --non-interactive' + words + tail)
    if account:
        assert info.kwargs["env"]["CVCS_SVN_PASSWORD"] == PASSWORD and "CVCS_SVN_PASSWORD" not in os.environ
        # checkout and update take the account from a cache of the call's own, filled by an info run
        # of the configured URL (the one place it goes), and get the cache's directory instead.
        fill, checkout, fill_again, update = runner.calls[1:]
        assert fill_again.line != fill.line
        for call, run in ((fill, checkout), (fill_again, update)):
            config_dir = re.search(r' --config-dir ("[^"]*")', run.line).group(1)
            assert call.line.startswith(fed("")[:-4] + 'svn info "svn+ssh://h/r" --non-interactive --username "u" '
                                        '--password-from-stdin --config-dir ' + config_dir)
            assert call.line.endswith(" ; }") and tail in call.line and PASSWORD not in call.line
            assert run.line.endswith(' --config-dir ' + config_dir + tail) and "username" not in run.line
            assert "CVCS_SVN_PASSWORD" not in run.kwargs["env"]
        del runner.calls[1::2]
    else:
        for call in runner.calls[1:]:
            assert call.line.endswith(tail) and "CVCS_SVN_PASSWORD" not in call.kwargs["env"]
    assert len(runner.calls) == 3
    assert confined.steady(runner.calls[1].line).startswith(
        confined(d) + 'svn checkout "svn+ssh://h/r" "%s" --non-interactive --revision "5"' % d._working_path)
    assert confined.steady(runner.calls[2].line).startswith(confined(d) + 'svn update "%s" ' % d._working_path)


def test_filter_keywords_mask_every_form_of_the_password(make_driver, replay):
    d = make_driver("http://h/r", username="u", password=PASSWORD)
    runner = runs(replay)
    d.info_by_remote()
    filters = runner.calls[0].kwargs["filter_keywords"]
    text = "raw %s quoted \"pa ss'\\$w@rd\" encoded pa%%20ss%%27%%24w%%40rd http://u:x@h/" % PASSWORD
    for pattern, repl in filters.items():
        text = re.sub(pattern, repl, text)
    assert "pa ss" not in text and "pa%20ss" not in text and "u:x@" not in text


@pytest.mark.parametrize("trust", [True, 1, False, None])
def test_trust_server_cert_right_after_non_interactive(make_driver, replay, trust):
    d = make_driver("https://h/r", trust_server_cert=trust)
    runner = runs(replay, 3)
    d.info_by_remote()
    d.info_by_local()
    d.info_by_path("x")
    d.checkout()
    d.update()
    for call in [c for c in runner.calls if " propget " not in c.line]:
        assert ("--non-interactive --trust-server-cert" in call.line) == bool(trust)
        assert call.line.count("--trust-server-cert") == (1 if trust else 0)


def test_runner_keywords(make_driver, replay, tmp_path):
    d = make_driver("svn://h/r", print_enable="yes", stdout_filepath="o.log", stderr_filepath=None)
    runner = replay(Reply(stdout=INFO), Reply(), Reply())
    d.info_by_local(interval=7)
    d.checkout()
    d.cleanup()
    info, checkout, cleanup = (c.kwargs for c in runner.calls)
    for kw in (info, checkout):
        assert kw["env"]["LC_ALL"] == "en_US.UTF-8" and kw["env"]["LANGUAGE"] == "en_US.en"
        assert "cwd" not in kw and "universal_newlines" not in kw
    assert info["stdout_line_timeout"] == 7 and checkout["stdout_line_timeout"] is None
    assert cleanup["cwd"] == d._working_path and "env" not in cleanup and cleanup["stdout_line_callback"] is None
    for kw in (info, checkout, cleanup):
        assert (kw["stdout_filepath"], kw["stderr_filepath"], kw["print_enable"]) == ("o.log", None, "yes")
        assert kw["stderr_line_callback"] == d._base_error_callback


def test_update_locale_env_is_a_fresh_copy(make_driver, monkeypatch):
    monkeypatch.setenv("LC_ALL", "C")
    monkeypatch.delenv("LANGUAGE", raising=False)
    d = make_driver()
    a, b = d._update_locale_env(), d._update_locale_env()
    assert a is not b and a == b and (a["LC_ALL"], a["LANGUAGE"]) == ("en_US.UTF-8", "en_US.en")
    assert os.environ["LC_ALL"] == "C" and "LANGUAGE" not in os.environ


def test_option_like_values(make_driver, replay, cvcs, confined):
    runner = replay(Reply(stdout=INFO), Reply())
    with pytest.raises(ScmCommandError, match="invalid url: -x"):
        make_driver("-x").checkout()
    d = make_driver("svn://h/r", dst="-wc")
    d.info_by_path("-y")            # joined below the working path
    d.cleanup("-z")
    assert runner.lines[0].startswith('svn info "%s/-y"' % d._working_path)
    assert confined.steady(runner.lines[1]) == confined(d) + 'svn cleanup "./-z"'
    with pytest.raises(cvcs.ScmRevisionNotFoundError, match="invalid revision: -r"):
        d.update(revision="-r")


def test_convert_str_to_datetime(make_driver, cvcs, monkeypatch, caplog):
    d = make_driver()
    assert d._convert_str_to_datetime("2024-01-02 03:04:05") == datetime.datetime(2024, 1, 2, 3, 4, 5)
    switched = []

    class Locale:
        LC_ALL = 6

        @staticmethod
        def setlocale(category, name):
            switched.append((category, name))
    monkeypatch.setattr(cvcs, "locale", Locale)
    with pytest.raises(ValueError):
        d._convert_str_to_datetime("2024-01-02 03:04:05 +0000")
    assert switched == [(6, "en")]
    assert "Parse blame timestamp error: 2024-01-02 03:04:05 +0000, error: unconverted data remains:" in caplog.text
    assert "Set locale and retry..." in caplog.text


@pytest.mark.parametrize("path, expected, base_called", [
    ("https://h/r", True, False), ("http://h/r", True, False), ("svn+ssh://h/r", True, False),
    ("HTTP://h/r", False, True), ("svn://h/r", False, True), ("file:///r", False, True),
    ("", False, False), (None, False, False), ("{wc}/a", True, True), ("rel/a", False, True),
])
def test_check_path_prefix(make_driver, monkeypatch, path, expected, base_called):
    d = make_driver()
    calls = []
    real = d.check_path_start_with_src_root
    monkeypatch.setattr(d, "check_path_start_with_src_root", lambda p: calls.append(p) or real(p), raising=False)
    if path:
        path = path.format(wc=d._working_path)
    assert d._check_path_prefix(path) is expected
    assert bool(calls) is base_called
    assert d._match_path_with_http_prefix(path) is (bool(path) and path.startswith(("http://", "https://")))
    assert d._match_path_with_svn_prefix(path) is (bool(path) and path.startswith("svn+ssh://"))
