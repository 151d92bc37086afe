"""The configured account beside the user's own git credential helpers (a lived-in HOME).

For the configured server git asks the driver alone: a store helper in the user's global configuration
is neither read, nor erased from, nor written to. For any other server, and without a configured
account, the user's helpers serve as they do for plain git."""
import pytest

from src._scmbase import ScmAuthFailedError
from tests.dvcsdriver import relative_submodules
from tests.dvcsdriver.relative_submodules import push_commit
from tests.support.gitrepos import git, rev_parse
from tests.support.http_server import DEFAULT_PASSWORD, DEFAULT_USER, GitHttpServer
from tests.support.replay import Reply

RIGHT = DEFAULT_PASSWORD


class UserStore:
    """git's store helper in the user's global configuration, keeping its accounts in `path`."""

    def __init__(self, path, entry="credential.helper"):
        self.path = path
        git("config", "--global", entry, "store --file=%s" % path, cwd=path.parent)

    def save(self, server, password):
        """Has git save an account for `server` through the user's helpers, as a plain clone would."""
        git("credential", "approve", cwd=self.path.parent,
            input="protocol=http\nhost=127.0.0.1:%d\nusername=%s\npassword=%s\n\n" % (server.port, DEFAULT_USER,
                                                                                     password))

    def content(self):
        return self.path.read_bytes() if self.path.exists() else None


@pytest.mark.timeout(180)
@pytest.mark.parametrize("scoped", [False, True], ids=["helper", "url-helper"])
@pytest.mark.parametrize("saved, configured", [
    ("0ld-pw", RIGHT),    # a stale saved password: the server hears the configured one
    (RIGHT, "wr0ng-pw"),  # a right saved password never stands in for a wrong configured one
    (None, RIGHT),        # nothing saved: nothing is written either
], ids=["stale-saved", "wrong-configured", "nothing-saved"])
def test_the_configured_account_is_the_only_one_asked(make_driver, git_http_server, relative_nested, tmp_path,
                                                      recording, scoped, saved, configured):
    url = relative_submodules.serve(git_http_server, relative_nested)
    scope = "http://127.0.0.1:%d" % git_http_server.port
    store = UserStore(tmp_path / "store", "credential.%s.helper" % scope if scoped else "credential.helper")
    if saved:
        store.save(git_http_server, saved)
    before = store.content()
    wt = tmp_path / "wc"
    driver = make_driver(url, dst=str(wt), username=DEFAULT_USER, password=configured)

    if configured == RIGHT:
        assert driver.check_auth() is True
        driver.checkout()
        assert (wt / "y" / "x" / "x.txt").is_file()
        new = push_commit(git_http_server, "top.git", tmp_path)
        driver.update()
        assert rev_parse(wt) == new
    else:
        assert driver.check_auth() is False
        with pytest.raises(ScmAuthFailedError):
            driver.checkout()
    assert set(git_http_server.seen_auth) == {"%s:%s" % (DEFAULT_USER, configured)}
    assert store.content() == before

    # Every run that carries the account empties the helper list for the configured server first.
    key = '"credential.%s.helper=' % scope
    credentialed = [c.cmd for c in recording.calls if any(w.startswith(key) for w in c.cmd)]
    assert credentialed and all(cmd[1:4] == ["-c", key + '"', "-c"] and cmd[4].startswith(key + "!")
                                for cmd in credentialed)


@pytest.mark.timeout(120)
def test_without_an_account_the_users_helper_answers(make_driver, git_http_server, simple_remote, tmp_path):
    url = git_http_server.add_repo("simple.git", simple_remote.bare)
    store = UserStore(tmp_path / "store")
    store.save(git_http_server, RIGHT)
    before = store.content()
    wt = tmp_path / "wc"
    driver = make_driver(url, dst=str(wt))
    assert driver.check_auth() is True
    driver.checkout()
    assert rev_parse(wt) == simple_remote.head
    # The probe of what git already has asks the user's helpers, also beside a (wrong) account.
    assert make_driver(url, username=DEFAULT_USER, password="wr0ng-pw").check_auth_with_cache() is True
    assert set(git_http_server.seen_auth) == {"%s:%s" % (DEFAULT_USER, RIGHT)}
    assert store.content() == before


@pytest.mark.timeout(180)
def test_a_submodule_on_another_server_gets_the_users_own_account(make_driver, git_http_server, git_repo_builder,
                                                                  tmp_path):
    other = GitHttpServer(tmp_path / "other", password="0ther-pw").start()
    try:
        # Saved first: adding the submodule clones it through the user's store.
        store = UserStore(tmp_path / "store")
        store.save(other, "0ther-pw")
        top_url, _, _ = git_repo_builder.served_superproject(other, "ext.git", git_http_server, "other-ext-top.git")
        before = store.content()
        other.seen_auth.clear()

        wt = tmp_path / "wc"
        make_driver(top_url, dst=str(wt), username=DEFAULT_USER, password=RIGHT).checkout()
        assert (wt / "ext" / "ext.txt").read_text() == "ext\n"
        assert set(git_http_server.seen_auth) == {"%s:%s" % (DEFAULT_USER, RIGHT)}
        assert set(other.seen_auth) == {"%s:0ther-pw" % DEFAULT_USER}
        assert store.content() == before
    finally:
        other.stop()


def test_large_file_and_reset_runs_carry_the_account_alone(make_driver, replay, tmp_path):
    # No large-file server here: git-lfs reads the same list through the command line git hands on.
    wt = tmp_path / "wc"
    wt.mkdir()
    driver = make_driver("https://host:8443/r.git", dst=str(wt), username=DEFAULT_USER, password=RIGHT)
    runner = replay(Reply(), Reply(), Reply())
    driver._lfs_pull()
    driver.reset(enable_submodules=True)
    key = '"credential.https://host:8443.helper='
    assert [c.cmd[:3] for c in runner.calls] == [["git", "-c", key + '"']] * 3
    assert all(c.cmd[3] == "-c" and c.cmd[4].startswith(key + "!") for c in runner.calls)
    assert all(c.kwargs["env"]["DVCS_CREDENTIAL_PASSWORD"] == RIGHT for c in runner.calls)
