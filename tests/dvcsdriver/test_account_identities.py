"""The configured account against every other identity a user's environment holds for its server.

Where an account is configured, the server hears it alone, from the first request of every run (git
and git-lfs): a ~/.netrc entry, a URL rewrite carrying a token, an Authorization extra header of the
user or of the working copy, a cookie file, user information left in the origin URL never answer in
its place, and a proxy on the server's host never hears it. Without an account those serve as they do
for plain git. The user's files stay as they were, and no file, log, message or line holds the
password."""
import base64
import shutil
import subprocess
from urllib.parse import quote

import pytest

from src._scmbase import ScmAuthFailedError, ScmCommandError
from tests.dvcsdriver import relative_submodules
from tests.dvcsdriver.relative_submodules import files_containing, push_commit
from tests.support.gitrepos import git, rev_parse
from tests.support.http_proxy import AccountProxy
from tests.support.http_server import DEFAULT_PASSWORD, DEFAULT_USER

RIGHT, WRONG, STALE = DEFAULT_PASSWORD, "wr0ng-pw", "0ld-pw"


def account(password):
    return "%s:%s" % (DEFAULT_USER, password)


@pytest.fixture
def home(tmp_path, monkeypatch):
    """A HOME of the test's own, for ~/.netrc; the session's global git configuration stays in use."""
    path = tmp_path / "home"
    path.mkdir()
    monkeypatch.setenv("HOME", str(path))
    return path


def plain_git_hears(server, url, cwd):
    """Whom the server hears from plain git asking `url` (an ls-remote)."""
    server.seen_auth.clear()
    subprocess.run(["git", "ls-remote", url], cwd=cwd, capture_output=True, timeout=60)
    heard = set(server.seen_auth)
    server.seen_auth.clear()
    return heard


@pytest.mark.timeout(240)
@pytest.mark.parametrize("netrc_password", [RIGHT, STALE], ids=["users-own-account", "stale"])
@pytest.mark.parametrize("configured", [RIGHT, WRONG, None], ids=["right", "wrong", "none"])
def test_netrc_never_answers_for_the_configured_account(make_driver, git_http_server, relative_nested, home,
                                                        tmp_path, netrc_password, configured):
    url = relative_submodules.serve(git_http_server, relative_nested)
    netrc = home / ".netrc"
    netrc.write_text("machine 127.0.0.1 login %s password %s\n" % (DEFAULT_USER, netrc_password))
    before = netrc.read_bytes()
    wt = tmp_path / "wc"
    driver = make_driver(url, dst=str(wt), username=DEFAULT_USER if configured else None, password=configured)

    works = (configured or netrc_password) == RIGHT
    assert driver.check_auth() is works
    if works:
        driver.checkout()
        assert (wt / "y" / "x" / "x.txt").is_file()  # submodules on the same server too
        new = push_commit(git_http_server, "top.git", tmp_path)
        driver.update()
        assert rev_parse(wt) == new
    else:
        with pytest.raises(ScmAuthFailedError if configured else ScmCommandError):
            driver.checkout()
    heard = set(git_http_server.seen_auth)
    if configured:
        assert heard == {account(configured)} == plain_git_hears(
            git_http_server, git_http_server.auth_url_for("top.git", password=configured), tmp_path)
    else:
        assert heard == {account(netrc_password)} == plain_git_hears(git_http_server, url, tmp_path)
    assert netrc.read_bytes() == before


@pytest.mark.timeout(180)
def test_large_files_over_http_hear_the_configured_account_alone(make_driver, git_http_server, lfs_remote, home,
                                                                 tmp_path, caplog):
    url = git_http_server.add_repo("lfs.git", lfs_remote.bare)
    (home / ".netrc").write_text("machine 127.0.0.1 login %s password %s\n" % (DEFAULT_USER, STALE))
    wt = tmp_path / "wc"
    make_driver(url, dst=str(wt), username=DEFAULT_USER, password=RIGHT).checkout()
    assert (wt / lfs_remote.lfs_path).read_bytes() == lfs_remote.lfs_content
    assert any("/info/lfs/objects/" in path for _, path in git_http_server.requests)
    assert set(git_http_server.seen_auth) == {account(RIGHT)}

    # git-lfs names its endpoint, which carries the account for it, where a request failed without a
    # message of the server's: neither the lines, the exception, the logs, nor the log git-lfs writes
    # into the working copy (with its environment) hold the password.
    git_http_server.lfs_refusal = 500
    lines = []
    logs = {name: tmp_path / name for name in ("stdout.log", "stderr.log")}
    failing = make_driver(url, dst=str(tmp_path / "wc2"), username=DEFAULT_USER, password=RIGHT,
                          stdout_filepath=str(logs["stdout.log"]), stderr_filepath=str(logs["stderr.log"]))
    with caplog.at_level("DEBUG", logger="dvcsdriver"), pytest.raises(ScmCommandError) as info:
        failing.checkout(callback=lines.append)
    assert list((tmp_path / "wc2" / ".git" / "lfs" / "logs").iterdir())  # git-lfs wrote its log
    assert any("info/lfs" in line for line in lines)                     # and named its endpoint
    shown = [str(info.value), caplog.text] + lines + [p.read_text() for p in logs.values() if p.exists()]
    for secret in (RIGHT, quote(RIGHT, safe="")):
        assert not [text for text in shown if secret in text]
        assert files_containing(tmp_path / "wc2", secret) == []


# Another identity for the configured server, as users and CI images set it up: (where, how).
IDENTITIES = {
    "rewrite of the server": ("global", lambda base, creds: (
        "url.%s.insteadOf" % base.replace("://", "://%s@" % creds), base)),
    "rewrite longer than the server's": ("global", lambda base, creds: (
        "url.%sgroup/top.insteadOf" % base.replace("://", "://%s@" % creds), base + "group/top")),
    "extra header": ("global", lambda base, creds: (
        "http.%s.extraHeader" % base, "Authorization: Basic " + base64.b64encode(creds.encode()).decode())),
    "extra header of the working copy": ("working copy", lambda base, creds: (
        "http.%s.extraheader" % base, "AUTHORIZATION: basic " + base64.b64encode(creds.encode()).decode())),
    # For the repository's own URL, as specific as the driver's own entry: only what comes after wins.
    "extra header of a git above the host": ("inherited", lambda base, creds: (
        "http.%sgroup/top.git.extraHeader" % base, "Authorization: Basic " + base64.b64encode(creds.encode()).decode())),
}


@pytest.mark.timeout(240)
@pytest.mark.parametrize("kind", IDENTITIES)
def test_other_identities_never_replace_the_configured_account(make_driver, git_http_server, relative_nested,
                                                               git_env, tmp_path, monkeypatch, kind):
    where, entry = IDENTITIES[kind]
    url = relative_submodules.serve(git_http_server, relative_nested, "group/")
    base = "http://127.0.0.1:%d/" % git_http_server.port
    wt = tmp_path / "wc"
    right = make_driver(url, dst=str(wt), username=DEFAULT_USER, password=RIGHT)
    wrong = make_driver(url, dst=str(wt), username=DEFAULT_USER, password=WRONG)
    global_config = git_env.global_config.read_bytes()

    def identity(password):
        """Puts the identity with `password` in place (the one before gone)."""
        git_env.global_config.write_bytes(global_config)
        if where == "inherited":  # "git -c <entry> ..." started the host
            monkeypatch.setenv("GIT_CONFIG_PARAMETERS", "'%s=%s'" % entry(base, account(password)))
            return
        target = ["--global"] if where == "global" else ["--file", str(wt / ".git" / "config")]
        git("config", *target, "--replace-all", *entry(base, account(password)), cwd=tmp_path)

    # A stale identity: the configured account checks out and updates, submodules included.
    if where != "working copy":
        identity(STALE)
    right.checkout()
    identity(STALE)
    new = push_commit(git_http_server, "group/top.git", tmp_path)
    right.update()
    assert rev_parse(wt) == new and (wt / "y" / "x" / "x.txt").is_file()
    assert set(git_http_server.seen_auth) == {account(RIGHT)}

    # A working identity beside a wrong configured account: refused, as the configured one.
    identity(RIGHT)
    git_http_server.seen_auth.clear()
    assert wrong.check_auth() is False
    with pytest.raises(ScmAuthFailedError):
        wrong.update()
    assert set(git_http_server.seen_auth) == {account(WRONG)}


@pytest.mark.timeout(120)
def test_the_users_cookies_stay_with_the_user(make_driver, git_http_server, simple_remote, tmp_path):
    url = git_http_server.add_repo("simple.git", simple_remote.bare)
    jar = tmp_path / "cookies.txt"
    jar.write_text("127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\tusers-own-session\n")
    before = jar.read_bytes()
    git("config", "--global", "http.cookieFile", str(jar), cwd=tmp_path)
    git("config", "--global", "http.saveCookies", "true", cwd=tmp_path)
    wt = tmp_path / "wc"
    driver = make_driver(url, dst=str(wt), username=DEFAULT_USER, password=RIGHT)
    assert driver.check_auth() is True
    driver.checkout()
    driver.update()
    assert git_http_server.seen_cookies == [] and jar.read_bytes() == before
    plain_git_hears(git_http_server, url, tmp_path)
    assert "session=users-own-session" in git_http_server.seen_cookies  # plain git sends it


@pytest.mark.timeout(120)
@pytest.mark.parametrize("userinfo", ["%s:%s@" % (DEFAULT_USER, STALE), "bob@"], ids=["stale-password", "user-name"])
def test_update_pulls_as_the_configured_account_whatever_the_origin_holds(make_driver, git_http_server,
                                                                         simple_remote, tmp_path, userinfo):
    url = git_http_server.add_repo("simple.git", simple_remote.bare)
    wt = tmp_path / "wc"
    driver = make_driver(url, dst=str(wt), username=DEFAULT_USER, password=RIGHT)
    driver.checkout()
    git("remote", "set-url", "origin", url.replace("://", "://" + userinfo), cwd=wt)
    new = push_commit(git_http_server, "simple.git", tmp_path)
    git_http_server.seen_auth.clear()
    driver.update()
    assert rev_parse(wt) == new
    assert set(git_http_server.seen_auth) == {account(RIGHT)}
    assert git("config", "remote.origin.url", cwd=wt) == url
    assert files_containing(wt, RIGHT) == files_containing(wt, quote(RIGHT, safe="")) == []


@pytest.mark.timeout(120)
def test_a_proxy_on_the_servers_host_never_hears_the_account(make_driver, git_http_server, simple_remote, tmp_path):
    git_http_server.add_repo("simple.git", simple_remote.bare)
    try:
        # No port in the proxy's URL: curl takes 1080, git's credential request names the host alone,
        # as it names the server on its default port.
        proxy = AccountProxy("127.0.0.2", 1080, "proxy-user", "proxy-pw", git_http_server.port).start()
    except OSError as error:
        pytest.skip("no proxy at 127.0.0.2:1080: %s" % error)
    try:
        url = "http://127.0.0.2/simple.git"
        driver = make_driver(url, dst=str(tmp_path / "wc"), username=DEFAULT_USER, password=RIGHT)

        # The proxy's URL names its user alone: git asks the credential helpers for its password.
        git("config", "--global", "http.proxy", "http://proxy-user@127.0.0.2", cwd=tmp_path)
        plain = subprocess.run(["git", "ls-remote", url.replace("://", "://%s:%s@" % (DEFAULT_USER, quote(RIGHT, safe="")))],
                               cwd=tmp_path, capture_output=True, text=True, timeout=60)
        assert driver.check_auth() is False
        with pytest.raises(ScmCommandError) as info:
            driver.checkout()
        # As plain git says it ("could not read Password for 'http://proxy-user@...'"), the scrub applied.
        assert str(info.value) == plain.stderr.strip().replace("proxy-user@", "")
        assert proxy.seen_auth == []

        # With its own password the proxy carries every run, and only the server hears the account.
        git("config", "--global", "http.proxy", "http://proxy-user:proxy-pw@127.0.0.2", cwd=tmp_path)
        shutil.rmtree(tmp_path / "wc", ignore_errors=True)
        assert driver.check_auth() is True
        driver.checkout()
        driver.update()
        assert set(proxy.seen_auth) == {"proxy-user:proxy-pw"} and proxy.requests
        assert set(git_http_server.seen_auth) == {account(RIGHT)}
    finally:
        proxy.stop()
