"""diff_lines on a run that failed raises what diff raises for the same call, whatever the failure; a
target that exists at neither revision still gives two empty lists."""
import os

import pytest

from src._scmbase import DiffInfo, ScmAuthFailedError, ScmCommandError, ScmNetworkError
from tests.cvcsdriver.conftest import FILES
from tests.cvcsdriver.svn_servers import HTTP_PASSWORD, HTTP_USER, BadGateway, MethodNotAllowed, SvnServe
from tests.support.replay import Reply

MISSING = "svn: E160013: Diff target 'svn://h/r/a.txt' was not found in the repository at revisions '1' and '2'"
UNABLE = "svn: E170013: Unable to connect to a repository at URL 'svn://127.0.0.1:1/r/a.txt'"


def raised(call):
    with pytest.raises(ScmCommandError) as info:
        call()
    return info.value


def assert_raises_as_diff(driver, url, start=1, end=2):
    by_diff = raised(lambda: driver.diff(url, start, end))
    by_lines = raised(lambda: driver.diff_lines(url, start, end))
    assert type(by_lines) is type(by_diff) and str(by_lines) == str(by_diff)
    return by_lines


@pytest.mark.parametrize("language", [None, "de"])
def test_http_account_refused(make_driver, svn_http_repo, monkeypatch, language):
    # The host's language changes no kind: diff_lines reads svn's English words, as diff does.
    if language:
        monkeypatch.setenv("LANGUAGE", language)
    url = svn_http_repo + "/trunk"
    d = make_driver(url, username=HTTP_USER, password="wrong")
    assert type(assert_raises_as_diff(d, url + "/a.txt")) is ScmAuthFailedError
    right = make_driver(url, username=HTTP_USER, password=HTTP_PASSWORD)
    assert right.diff_lines(url + "/a.txt", 1, 2) == DiffInfo(add=[1], delete=[])
    # A target the server does not have at either revision: two empty lists, where diff raises.
    assert right.diff_lines(url + "/nope.txt", 1, 2) == DiffInfo(add=[], delete=[])
    with pytest.raises(ScmCommandError, match="E160013"):
        right.diff(url + "/nope.txt", 1, 2)


def test_http_server_gone_behind_its_gateway(make_driver, svn_http_repo):
    front = BadGateway(upstream_port=None).start()
    try:
        url = front.url_for("/svn/web/trunk")
        d = make_driver(url, username=HTTP_USER, password=HTTP_PASSWORD)
        assert type(assert_raises_as_diff(d, url + "/a.txt")) is ScmNetworkError
    finally:
        front.stop()


def test_svnserve_account_refused_and_server_gone(make_driver, svnserve):
    url = svnserve.add_repo("diffs", FILES) + "/trunk"
    assert make_driver(url, username=HTTP_USER, password=HTTP_PASSWORD).diff_lines(url + "/a.txt", 1, 2) == \
        DiffInfo(add=[1], delete=[])
    refused = assert_raises_as_diff(make_driver(url, username=HTTP_USER, password="wrong"), url + "/a.txt")
    assert "E170001" in str(refused)

    gone = SvnServe().start()
    gone_url = gone.add_repo("gone", FILES) + "/trunk"
    gone.stop()
    lost = assert_raises_as_diff(make_driver(gone_url, username=HTTP_USER, password=HTTP_PASSWORD),
                                 gone_url + "/a.txt")
    assert "E000111" in str(lost)


def failing_target(request, case):
    """(driver, URL, start, end, svn's code) of a diff that fails as `case` says, on a real server."""
    make_driver = request.getfixturevalue("make_driver")
    if case in ("revision past HEAD", "PREV on a URL", "no repository over file://"):
        url = request.getfixturevalue("svn_repo") + "/trunk"
        if case == "no repository over file://":
            return make_driver(url), url.replace("/repo/trunk", "/nothing/trunk") + "/a.txt", 1, 2, "E180001"
        if case == "PREV on a URL":
            return make_driver(url), url + "/a.txt", "PREV", 2, "E195000"
        return make_driver(url), url + "/a.txt", 1, 99, "E160006"
    if case == "no repository over svn://":
        svnserve = request.getfixturevalue("svnserve")
        url = "svn://127.0.0.1:%d/nothing/trunk" % svnserve.port
        return make_driver(url, username=HTTP_USER, password=HTTP_PASSWORD), url + "/a.txt", 1, 2, "E210005"
    httpd = request.getfixturevalue("svn_httpd")
    request.getfixturevalue("svn_http_repo")
    account = dict(username=HTTP_USER, password=HTTP_PASSWORD)
    if case == "no repository over http":
        url = "http://127.0.0.1:%d/nothing/trunk" % httpd.port
        return make_driver(url, **account), url + "/a.txt", 1, 2, "E175003"
    if case == "redirect":
        url = httpd.url_for("web", location="moved") + "/trunk"
        return make_driver(url, **account), url + "/a.txt", 1, 2, "E170011"
    front = MethodNotAllowed().start()
    request.addfinalizer(front.stop)
    url = front.url_for("/svn/web/trunk")
    return make_driver(url, **account), url + "/a.txt", 1, 2, "E175015"


@pytest.mark.parametrize("case", ["revision past HEAD", "PREV on a URL", "no repository over file://",
                                  "no repository over svn://", "no repository over http", "redirect",
                                  "405 from a server that is no repository's"])
def test_failures_raise_as_diff(request, case):
    driver, url, start, end, code = failing_target(request, case)
    assert code in str(assert_raises_as_diff(driver, url, start, end))


@pytest.mark.parametrize("stderr, returncode, raises", [
    # svn's words of a refused account or a lost connection, in any language: the code tells.
    ([UNABLE, "svn: E000111: Can't connect to host '127.0.0.1': Connection refused"], 1, ScmCommandError),
    ([UNABLE, "svn: E170001: Authentifizierungsfehler vom Server: Passwort falsch"], 1, ScmCommandError),
    ([UNABLE, "svn: E670002: Name or service not known"], 1, ScmCommandError),
    (["svn: E210002: Network connection closed unexpectedly"], 1, ScmCommandError),
    (["svn: E175013: Access to '/r/a.txt' forbidden"], 1, ScmCommandError),
    (["svn: E230001: Server SSL certificate verification failed: issuer is not trusted"], 1, ScmCommandError),
    ([UNABLE, "svn: E120108: Error running context: The server unexpectedly closed the connection."], 1,
     ScmCommandError),
    # The table's rows, whatever code stands before them.
    (["svn: E175002: Unexpected HTTP status 502 'Bad Gateway' on '/r'"], 1, ScmNetworkError),
    (["svn: E215004: No more credentials or we tried too many times."], 1, ScmAuthFailedError),
    # Whatever else svn says, or another program says, of a run that failed.
    (["svn: E160006: No such revision 9"], 1, ScmCommandError),
    ([UNABLE, "svn: E180001: Unable to open repository 'file:///r/a.txt'"], 1, ScmCommandError),
    (["svn: E000111 without its colon", "E000111: not svn's line"], 1, ScmCommandError),
    ([MISSING, "svn: E200009: Could not diff the target"], 1, ScmCommandError),
    # A target that exists at neither revision: the answer, no failure; other programs' lines and svn's
    # warnings beside it change nothing.
    ([MISSING], 1, None),
    (["Welcome to the server", "svn: warning: W200000: a notice", MISSING], 1, None),
    # Killed: what it printed is cut short, whatever its lines say.
    ([MISSING], -9, ScmCommandError),
])
def test_error_lines_that_raise(make_driver, replay, stderr, returncode, raises):
    d = make_driver("https://example.invalid/r")
    replay(Reply(stdout=["@@ -1 +1 @@", "+x"], stderr=stderr, returncode=returncode))
    if raises is None:
        assert d.diff_lines("https://example.invalid/r/a.txt", 1, 2) == DiffInfo(add=[1], delete=[])
        return
    with pytest.raises(raises) as info:
        d.diff_lines("https://example.invalid/r/a.txt", 1, 2)
    assert type(info.value) is raises and str(info.value) == "\n".join(stderr)


def test_the_run_reads_english(make_driver, replay):
    d = make_driver("https://example.invalid/r")
    runner = replay(Reply(stdout=[]))
    d.diff_lines("https://example.invalid/r/a.txt", 1, 2)
    env = runner.calls[0].kwargs["env"]
    assert env["LC_ALL"] == "en_US.UTF-8" and env is not os.environ
