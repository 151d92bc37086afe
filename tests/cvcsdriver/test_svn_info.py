"""info and its callers: the record, the identity properties, can_reuse_by and the probes."""
import time

import pytest

from src._scmbase import (Info, ScmAuthFailedError, ScmCommandError, ScmRepoInvalidError,
                          ScmVersionUnSupportError)
from tests.cvcsdriver.conftest import fed
from tests.cvcsdriver.svn_servers import HTTP_PASSWORD, HTTP_USER
from tests.support.replay import Reply

DATE = "Last Changed Date: 2024-01-02 03:04:05 +0000 (Tue, 02 Jan 2024)"
BASE = ["Path: wc", "URL: svn://h/r/trunk", "Repository Root: svn://h/r", "Revision: 7",
        "Last Changed Author: alice", DATE]


def local_seconds(text):
    return time.mktime(time.strptime(text, "%Y-%m-%d %H:%M:%S"))


def test_info_of_a_working_copy_and_a_url(svn_wc, svn_repo):
    local = svn_wc.info()
    assert local == svn_wc.info_by_local()
    assert (local.url, local.commit_revision, local.commit_author, local.branch) == (
        svn_repo + "/trunk", 2, "alice", "^/trunk")
    assert isinstance(local.commit_time, float) and abs(local.commit_time - time.time()) < 3600 * 26
    assert svn_wc.info(remote="yes") == svn_wc.info_by_remote() == local
    assert svn_wc.info_by_path("dir x").url == svn_repo + "/trunk/dir%20x"   # below the working copy
    assert svn_wc.info_by_path(svn_repo + "/branches").branch == "^/branches"
    assert svn_wc.info_by_path(svn_wc._working_path + "/-dash.txt").url.endswith("/trunk/-dash.txt")
    assert (svn_wc.scm_url, svn_wc.scm_dir, svn_wc.latest_revision) == (svn_repo + "/trunk", svn_wc._working_path, "2")


@pytest.mark.parametrize("lines, expected", [
    (BASE + ["Relative URL: ^/odd"], ("svn://h/r/trunk", 7, "alice", "^/odd")),
    ([l.replace("svn://h/r", "svn://h/r/") if l.startswith("Repository") else l for l in BASE],
     ("svn://h/r/trunk", 7, "alice", "^/trunk")),
    ([l.replace("svn://h/r/trunk", "svn://h/r/x/svn://h/r") for l in BASE],
     ("svn://h/r/x/svn://h/r", 7, "alice", "^/x/^")),
    (BASE + ["Lock Comment (2 lines):", "no separator here", "", "Name: a: b: c"],
     ("svn://h/r/trunk", 7, "alice", "^/trunk")),
    (BASE[:-1] + ["Last Changed Date: 2024-01-02 03:04:05"], ("svn://h/r/trunk", 7, "alice", "^/trunk")),
    (BASE[:-1] + ["Last Changed Date: 2024-01-02 03:04:05 -0800 (Tue, 02 Jan 2024)"],
     ("svn://h/r/trunk", 7, "alice", "^/trunk")),
])
def test_record_from_lines(make_driver, replay, lines, expected):
    d = make_driver("svn://h/r")
    replay(Reply(stdout=lines))
    info = d.info_by_local()
    assert (info.url, info.commit_revision, info.commit_author, info.branch) == expected
    assert info.commit_time == local_seconds("2024-01-02 03:04:05")


def test_value_keeps_later_separators(make_driver, replay):
    d = make_driver("svn://h/r")
    datadict = {}
    replay(Reply(stdout=BASE + ["Last Changed Author: a: b"]))
    assert d.info_by_local().commit_author == "a: b"


@pytest.mark.parametrize("drop, kind", [
    ("Last Changed Author", ScmRepoInvalidError), ("Last Changed Date", ScmRepoInvalidError),
    ("URL", ScmRepoInvalidError), ("Revision", ScmRepoInvalidError), ("Repository Root", ScmVersionUnSupportError),
])
def test_incomplete_output(make_driver, replay, drop, kind):
    d = make_driver("svn://h/r")
    replay(Reply(stdout=[l for l in BASE if not l.startswith(drop + ":")]))
    with pytest.raises(kind) as err:
        d.info_by_local()
    assert type(err.value) is kind
    if kind is ScmRepoInvalidError:
        assert str(err.value) == "Invalid repo: %s" % d._working_path
    else:
        assert err.value.args == ()


def test_not_a_working_copy(make_driver, tmp_path):
    d = make_driver(dst=str(tmp_path))
    with pytest.raises(ScmCommandError, match="E155007"):
        d.info()


def test_commands(make_driver, replay, tmp_path):
    d = make_driver("http://h/r", username="u", password="pw")
    runner = replay(*[Reply(stdout=BASE)] * 4)
    d.info_by_remote()
    d.info_by_local()
    d.info_by_path("https://h/other")
    d.check_auth_with_cache()
    wc = d._working_path
    assert runner.lines == [
        fed('svn info "http://h/r" --non-interactive --username "u" --password-from-stdin --no-auth-cache'),
        'svn info "%s" --no-auth-cache --non-interactive' % wc,
        'svn info "https://h/other" --no-auth-cache --non-interactive',
        'svn info "http://h/r" --non-interactive',
    ]


@pytest.mark.parametrize("url, password, user_url", [
    ("http://u:s3cret-pw@h/r", "s3cret-pw", "http://u@h/r"),
    ("http://u:Tr0ub4dor#3xyz@h/r", "Tr0ub4dor#3xyz", "http://u@h/r"),
    ("https://u:pa?ss#w@h:8443/r/trunk", "pa?ss#w", "https://u@h:8443/r/trunk"),
    ("svn+ssh://u:p%40ss#x@h/r", "p@ss#x", "svn+ssh://u@h/r"),
])
def test_password_written_into_the_url_is_the_account_and_nowhere_else(make_driver, replay, caplog, url, password,
                                                                          user_url):
    d = make_driver(url)
    assert d.scm_url == user_url == d.parmes_dict["url"] and d.can_reuse_by(url + "/")
    assert (d.parmes_dict["username"], d.parmes_dict["password"]) == ("u", password)
    runner = replay(Reply(stdout=BASE), Reply(stderr=["svn: E170013: Unable to connect to '%s'" % url]))
    d.info_by_remote()
    with pytest.raises(ScmCommandError) as err:
        d.info_by_remote()
    assert runner.lines[0] == fed('svn info "%s" --non-interactive --username "u" --password-from-stdin '
                                  '--no-auth-cache' % user_url)
    assert runner.calls[0].kwargs["env"]["CVCS_SVN_PASSWORD"] == password
    written = url.split("://")[1].rsplit("@", 1)[0].split(":", 1)[1]
    shown = runner.lines + [str(err.value), caplog.text]
    assert not [t for t in shown for secret in (password, written) if secret in t]


def test_scm_url_is_looked_up_once(make_driver, replay):
    d = make_driver("")
    runner = replay(Reply(stdout=BASE))
    assert d.scm_url == "svn://h/r/trunk" == d.parmes_dict["url"]
    assert d.scm_url == "svn://h/r/trunk" and len(runner.calls) == 1


def test_scm_url_failure_leaves_parmes(make_driver, replay):
    d = make_driver("")
    replay(Reply(stderr=["svn: E155007: not a working copy"]))
    with pytest.raises(ScmCommandError):
        d.scm_url
    assert d.parmes_dict["url"] == ""


def test_can_reuse_by(make_driver, replay, tmp_path):
    d = make_driver("svn://h/r")
    runner = replay()
    assert d.can_reuse_by(None) is False and d.can_reuse_by("") is False and runner.calls == []
    assert d.can_reuse_by("svn://h/r///") is True and d.can_reuse_by("svn://h/r") is True
    assert d.can_reuse_by("svn://h/other") is False
    slash = make_driver("svn://h/r/")
    assert slash.can_reuse_by("svn://h/r/") is False           # only the argument is trimmed
    nothing = make_driver("", dst=str(tmp_path))               # no URL, no working copy
    replay(Reply(stderr=["svn: E155007: not a working copy"]))
    assert nothing.can_reuse_by("svn://h/r") is False


def test_check_auth_over_http(make_driver, svn_http_repo):
    good = make_driver(svn_http_repo, username=HTTP_USER, password=HTTP_PASSWORD)
    assert good.check_auth() is True
    bad = make_driver(svn_http_repo, username=HTTP_USER, password="wrong")
    assert bad.check_auth() is False and bad.check_auth(raise_exception=1) is False
    with pytest.raises(ScmAuthFailedError):
        bad.check_auth(raise_exception=True)
    anonymous = make_driver(svn_http_repo)
    assert anonymous.check_auth() is False and anonymous.check_auth_with_cache() is False


def test_check_auth_reraises_the_same_object(make_driver, monkeypatch):
    d = make_driver("svn://h/r")
    error = ScmAuthFailedError("no")
    monkeypatch.setattr(d, "info_by_remote", lambda interval: (_ for _ in ()).throw(error), raising=False)
    with pytest.raises(ScmAuthFailedError) as err:
        d.check_auth(raise_exception=True)
    assert err.value is error
    monkeypatch.setattr(d, "info_by_remote", lambda interval: (_ for _ in ()).throw(KeyError("x")), raising=False)
    with pytest.raises(KeyError):
        d.check_auth()


def test_check_auth_with_cache_uses_svn_cache(make_driver, svn_http_repo, tmp_path, monkeypatch):
    import subprocess
    monkeypatch.setenv("HOME", str(tmp_path))               # a config directory of this test
    d = make_driver(svn_http_repo)
    assert d.check_auth_with_cache() is False
    subprocess.run(["svn", "info", svn_http_repo, "--non-interactive", "--username", HTTP_USER,
                    "--password-from-stdin", "--config-option=servers:global:store-plaintext-passwords=yes"],
                   input=HTTP_PASSWORD, text=True, capture_output=True, check=True)
    assert d.check_auth_with_cache() is True


def test_probes_answer_false_for_a_refused_url(make_driver):
    d = make_driver("-url")
    assert d.check_auth() is False and d.check_auth_with_cache() is False
    with pytest.raises(ScmCommandError, match="invalid url: -url"):
        d.check_auth(raise_exception=True)


def test_svn_locale_warnings_do_not_fail_a_run(svn_wc, monkeypatch, caplog):
    env = dict(svn_wc._update_locale_env(), LC_ALL="xx_XX.UTF-8")
    monkeypatch.setattr(svn_wc, "_update_locale_env", lambda: dict(env), raising=False)
    assert svn_wc.info().commit_revision == 2
    assert any(m.startswith("setlocale warning: svn: warning: cannot set LC_CTYPE locale") for m in caplog.messages)


def test_latest_revision_is_text(make_driver, replay):
    d = make_driver("svn://h/r")
    runner = replay(Reply(stdout=BASE))
    assert d.latest_revision == "7"
    assert runner.lines[0].startswith('svn info "svn://h/r"')
