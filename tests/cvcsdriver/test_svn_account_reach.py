"""The configured account reaches the configured server alone: externals that name other servers
(http and svn://) are fetched without it, while those on the configured server get it, in every realm
there; a wrong account fails as svn says it; the call's own configuration directory carries the user's
svn settings and is gone after every way out."""
import base64
import os
import re
import shutil
import stat
import subprocess
import uuid
from urllib.parse import quote

import pytest

from src._scmbase import ScmAuthFailedError, ScmCommandError
from tests.cvcsdriver.conftest import FILES, fed
from tests.cvcsdriver.svn_servers import (HTTP_PASSWORD, HTTP_USER, StrangerHttp, StrangerSvn, SvnServe, Tarpit,
                                          set_externals)


@pytest.fixture
def strangers():
    web, plain = StrangerHttp().start(), StrangerSvn().start()
    yield web, plain
    web.stop()
    plain.stop()


def repo_with_externals(svn_httpd, *definitions):
    """A new repository on svn_httpd whose trunk holds FILES and the externals `definitions`; a second
    one on the same server, same realm, is {SAME} in a definition, and one in the server's other realm
    {OTHER}."""
    name = "ext-" + uuid.uuid4().hex[:8]
    url = svn_httpd.add_repo(name, FILES)
    same = svn_httpd.add_repo(name + "-same", {"o.txt": "other\n"})
    other = svn_httpd.add_repo(name + "-other", {"o.txt": "other realm\n", "d/p.txt": "p\n"}, location="other")
    svn_httpd.set_externals(name, "\n".join(d.format(SAME=same, OTHER=other) for d in definitions))
    return url


def account_sent(stranger_http, stranger_svn):
    """What of the account each stranger received."""
    sent = [auth for _, _, auth in stranger_http.requests if auth]
    plain = base64.b64encode(b"\0%s\0%s" % (HTTP_USER.encode(), HTTP_PASSWORD.encode()))
    sent += [b for b in stranger_svn.received if b"( PLAIN (" in b or plain in b or HTTP_PASSWORD.encode() in b]
    return sent


def driver_for(make_driver, url, where):
    if where == "field":
        return make_driver(url, username=HTTP_USER, password=HTTP_PASSWORD)
    return make_driver(url.replace("http://", "http://%s:%s@" % (HTTP_USER, quote(HTTP_PASSWORD, safe=""))))


@pytest.mark.parametrize("where", ["field", "url"])
def test_strangers_get_no_account_the_configured_server_does(make_driver, svn_httpd, strangers, where,
                                                             temp_parent):
    web, plain = strangers
    url = repo_with_externals(svn_httpd, "{SAME}/trunk same", web.url_for("/svn/x/trunk") + " web",
                              "{OTHER}/trunk other", plain.url_for("/x") + " plain")
    d = driver_for(make_driver, url + "/trunk", where)
    with pytest.raises(ScmCommandError, match="E205011"):
        d.checkout()
    wc = d._working_path
    assert os.path.isfile(os.path.join(wc, "a.txt")) and os.path.isfile(os.path.join(wc, "same", "o.txt"))
    assert os.path.isfile(os.path.join(wc, "other", "o.txt"))
    assert web.requests and plain.received and account_sent(web, plain) == []

    web.requests.clear()
    plain.received.clear()
    os.remove(os.path.join(wc, "same", "o.txt"))
    os.remove(os.path.join(wc, "other", "o.txt"))
    with pytest.raises(ScmCommandError, match="E205011"):
        d.update()
    # Fetched again, with the account.
    assert os.path.isfile(os.path.join(wc, "same", "o.txt")) and os.path.isfile(os.path.join(wc, "other", "o.txt"))
    assert web.requests and plain.received and account_sent(web, plain) == []
    assert os.listdir(temp_parent) == []


def test_an_svn_server_gets_its_account_in_every_realm(make_driver, strangers, temp_parent):
    # svnserve's realm is the repository's own: a repository of another realm on the same server is
    # still the configured server.
    if not shutil.which("svnserve"):
        pytest.skip("svnserve is not installed")
    web, plain = strangers
    server = SvnServe().start()
    try:
        url = server.add_repo("main", FILES)
        same = server.add_repo("same", {"o.txt": "o\n"})
        other = server.add_repo("other", {"o.txt": "o\n"}, realm="elsewhere")
        set_externals(server.file_url("main") + "/trunk", "\n".join([
            same + "/trunk same", other + "/trunk other", web.url_for("/x") + " web", plain.url_for("/x") + " plain"]))
        d = make_driver(url + "/trunk", username=HTTP_USER, password=HTTP_PASSWORD)
        with pytest.raises(ScmCommandError, match="E205011"):
            d.checkout()
        with pytest.raises(ScmCommandError, match="E205011"):
            d.update()
    finally:
        server.stop()
    wc = d._working_path
    assert all(os.path.isfile(os.path.join(wc, p)) for p in ("a.txt", "same/o.txt", "other/o.txt"))
    assert web.requests and plain.received and account_sent(web, plain) == []
    assert os.listdir(temp_parent) == []


def test_an_update_to_a_revision_the_url_no_longer_has(make_driver, svn_httpd):
    # The info run that fills the cache reads the URL at HEAD, where it is gone; the update reads it at
    # the revision asked for, with the account, as before.
    name = "gone-" + uuid.uuid4().hex[:8]
    url = svn_httpd.add_repo(name, FILES)
    d = make_driver(url + "/trunk", username=HTTP_USER, password=HTTP_PASSWORD)
    d.checkout()
    subprocess.run(["svn", "rm", "-q", "-m", "gone", "--username", "bob",
                    "file://%s/%s/trunk/a.txt" % (svn_httpd.repos, name)], check=True, capture_output=True)
    subprocess.run(["svn", "rm", "-q", "-m", "gone", "--username", "bob",
                    "file://%s/%s/trunk" % (svn_httpd.repos, name)], check=True, capture_output=True)
    if os.geteuid() == 0:
        subprocess.run(["chown", "-R", "www-data:www-data", str(svn_httpd.repos / name)], check=True)
    assert [e["state"] for e in d.update(revision=3)] == ["d"]


def test_the_strangers_see_an_account_handed_to_svn(svn_httpd, strangers, tmp_path):
    # What the driver no longer does: plain svn with the account on its command line gives it to both.
    web, plain = strangers
    url = repo_with_externals(svn_httpd, web.url_for("/svn/x/trunk") + " web", plain.url_for("/x") + " plain")
    subprocess.run(["svn", "checkout", url + "/trunk", str(tmp_path / "wc"), "--non-interactive", "--username",
                    HTTP_USER, "--password-from-stdin", "--no-auth-cache"], input=HTTP_PASSWORD, text=True,
                   capture_output=True)
    assert len(account_sent(web, plain)) >= 2


def test_tokens_with_an_account(make_driver, svn_httpd, recording):
    url = svn_httpd.add_repo("tok-" + uuid.uuid4().hex[:8], FILES) + "/trunk"
    d = make_driver(url, username=HTTP_USER, password=HTTP_PASSWORD)
    assert len(d.checkout()) == 4 and d.update() == []
    fill, checkout, fill_again, update = (c.line for c in recording.calls)
    config_dir = checkout.split('--config-dir "', 1)[1].split('"', 1)[0]
    assert fill == fed('svn info "%s" --non-interactive --username "%s" --password-from-stdin --config-dir "%s" '
                       "--config-option=config:auth:password-stores= "
                       "--config-option=config:auth:store-auth-creds=yes "
                       "--config-option=config:auth:store-passwords=yes "
                       "--config-option=servers:global:store-auth-creds=yes "
                       "--config-option=servers:global:store-passwords=yes "
                       "--config-option=servers:global:store-plaintext-passwords=yes" % (url, HTTP_USER, config_dir))
    assert checkout.endswith('svn checkout "%s" "%s" --non-interactive --config-dir "%s"' % (
        url, d._working_path, config_dir))
    assert update.endswith('--non-interactive --config-dir "%s"' % fill_again.split('--config-dir "')[1][:-1]
                           .split('"')[0])
    assert "CVCS_SVN_PASSWORD" not in recording.calls[1].kwargs["env"]
    assert recording.calls[0].kwargs["env"]["CVCS_SVN_PASSWORD"] == HTTP_PASSWORD
    assert not os.path.exists(config_dir)


def test_the_directory_is_private_and_gone_after_success_and_failure(make_driver, svn_httpd, strangers,
                                                                    temp_parent):
    web, plain = strangers
    url = repo_with_externals(svn_httpd, web.url_for("/x") + " web")
    d = make_driver(url + "/trunk", username=HTTP_USER, password=HTTP_PASSWORD)
    seen = []
    with pytest.raises(ScmCommandError, match="E205011"):
        d.checkout(callback=lambda line: seen.append(
            [(n, stat.S_IMODE(os.stat(temp_parent / n).st_mode), (temp_parent / n / "auth").is_dir())
             for n in sorted(os.listdir(temp_parent))]))
    # One configuration directory for the whole call (beside the confinement's temporary directory,
    # where the kernel confines), private.
    assert {tuple(s) for s in seen} == {tuple(seen[0])} and all(mode == 0o700 for _, mode, _ in seen[0])
    assert [auth for _, _, auth in seen[0]].count(True) == 1
    assert os.listdir(temp_parent) == []
    svn_httpd.set_externals(url.rsplit("/", 1)[1], "")
    assert d.update() == [] and os.listdir(temp_parent) == []     # success


def test_the_directory_is_gone_after_an_interrupt(make_driver, svn_http_repo, temp_parent):
    d = make_driver(svn_http_repo + "/trunk", username=HTTP_USER, password=HTTP_PASSWORD)

    def interrupt(line):
        raise KeyboardInterrupt
    with pytest.raises(KeyboardInterrupt):
        d.checkout(callback=interrupt)
    assert os.listdir(temp_parent) == []


def test_the_directory_is_gone_after_a_stall(make_driver, svn_httpd, temp_parent):
    pit = Tarpit().start()
    try:
        url = repo_with_externals(svn_httpd, pit.url_for("/x") + " pit")
        d = make_driver(url + "/trunk", username=HTTP_USER, password=HTTP_PASSWORD)
        with pytest.raises(Exception, match="(?i)timeout|stall|no output"):
            d.checkout(interval=2)
    finally:
        pit.stop()
    assert os.listdir(temp_parent) == []


def test_the_users_settings_still_apply(make_driver, svn_httpd, strangers, tmp_path, monkeypatch, temp_parent):
    # The user's servers file sends what goes to "localhost" through a proxy; their accepted server
    # certificates come along, their saved accounts do not.
    web, _ = strangers
    proxy = StrangerHttp().start()
    home = tmp_path / "home"
    auth = home / ".subversion" / "auth"
    for sub in ("svn.ssl.server", "svn.simple"):
        (auth / sub).mkdir(parents=True)
    (auth / "svn.ssl.server" / "0123").write_text("accepted\n")
    (auth / "svn.simple" / "4567").write_text("saved\n")
    (home / ".subversion" / "servers").write_text(
        "[groups]\nstrangers = localhost\n[strangers]\nhttp-proxy-host = 127.0.0.1\nhttp-proxy-port = %d\n"
        % proxy.port)
    monkeypatch.setenv("HOME", str(home))
    try:
        url = repo_with_externals(svn_httpd, web.url_for("/x", host="localhost") + " web")
        d = make_driver(url + "/trunk", username=HTTP_USER, password=HTTP_PASSWORD)
        carried = []
        with pytest.raises(ScmCommandError, match="E205011"):
            d.checkout(callback=lambda line: carried.extend(
                os.path.relpath(os.path.join(base, n), temp_parent)
                for base, _, names in os.walk(temp_parent) for n in names))
    finally:
        proxy.stop()
    assert proxy.requests and web.requests == []
    assert all(target.startswith(web.url_for("/x", host="localhost")) and auth is None
               for _, target, auth in proxy.requests)
    carried = {p.split(os.sep, 1)[1] for p in carried}
    assert {"servers", "auth/svn.ssl.server/0123"} <= carried
    assert not any(p.startswith("auth/svn.simple/4567") for p in carried)


def test_a_directory_export_fetches_no_externals(make_driver, svn_httpd, strangers, tmp_path):
    web, plain = strangers
    url = repo_with_externals(svn_httpd, web.url_for("/x") + " web", plain.url_for("/x") + " plain")
    d = make_driver(url + "/trunk", username=HTTP_USER, password=HTTP_PASSWORD)
    with pytest.raises(Exception):
        d.get_file(url + "/trunk", "HEAD", str(tmp_path / "out"))
    assert web.requests == [] and plain.received == []


QUERIES = {
    "blame": lambda d, nested: d.blame(os.path.join(nested, "a.txt")),
    "log": lambda d, nested: d.log(nested),
    "get_file_list": lambda d, nested: d.get_file_list(nested),
    "diff_summarize": lambda d, nested: d.diff_summarize(nested, start_revision=1, end_revision=2),
    "ls_tree": lambda d, nested: d.ls_tree(os.path.join(d._working_path, nested)),
}


@pytest.mark.parametrize("query", sorted(QUERIES))
def test_a_query_inside_another_working_copy_offers_it_no_account(make_driver, svn_http_repo, svn_repo, strangers,
                                                                   query):
    # A working copy below the driver's (an external's own) whose repository lives on a stranger: svn
    # asks that server, and it gets no account. The driver's own paths still get it.
    import sqlite3
    web, plain = strangers
    d = make_driver(svn_http_repo + "/trunk", username=HTTP_USER, password=HTTP_PASSWORD)
    d.checkout()
    nested = os.path.join(d._working_path, "nested")
    subprocess.run(["svn", "checkout", "-q", svn_repo + "/trunk", nested], check=True, capture_output=True)
    db = sqlite3.connect(os.path.join(nested, ".svn", "wc.db"))
    for i, root in enumerate([plain.url_for("/x"), web.url_for("/x")]):
        with db:
            db.execute("UPDATE REPOSITORY SET root = ?", (root,))
        with pytest.raises(ScmCommandError):
            QUERIES[query](d, "nested")
        assert (plain.received if i == 0 else web.requests) and account_sent(web, plain) == []
    db.close()
    assert len(d.blame("a.txt")) == 1 and d.get_file_list("dir x") == ["b.txt"]


def touched(entries, wc):
    """The touched-file entries with WC in place of the working copy, sorted: the driver's entries, or
    svn's progress lines (a list of str) read as the driver reads them."""
    if entries and isinstance(entries[0], str):
        matches = (re.match(r"(\w+) {4}(.*)|(Restored) (.*)", line) for line in entries)
        entries = [{"state": (m.group(1) or m.group(3)).lower(), "filepath": m.group(2) or m.group(4)}
                   for m in matches if m]
    return sorted((e["state"], e["filepath"].replace(str(wc), "WC")) for e in entries)


def test_an_external_in_another_realm_of_the_configured_server(make_driver, svn_httpd, recording, tmp_path,
                                                                temp_parent):
    # Two realms of one Apache, the account valid in both: placed, updated and queried as plain svn
    # does with the account, the other realm's account stored once per call for its two externals.
    url = repo_with_externals(svn_httpd, "{SAME}/trunk same", "{OTHER}/trunk other", "{OTHER}/trunk/d other-d")
    url += "/trunk"
    plain = tmp_path / "plain"
    done = subprocess.run(["svn", "checkout", url, str(plain), "--non-interactive", "--username", HTTP_USER,
                           "--password-from-stdin", "--no-auth-cache"], input=HTTP_PASSWORD, text=True,
                          capture_output=True)
    assert done.returncode == 0, done.stderr
    d = make_driver(url, username=HTTP_USER, password=HTTP_PASSWORD)
    wc = d._working_path
    assert touched(d.checkout(), wc) == touched(done.stdout.splitlines(), plain)
    assert [re.search(r"\bsvn (\w+) ", c.line).group(1) for c in recording.calls] == [
        "info", "checkout", "info", "checkout"]
    assert os.listdir(temp_parent) == []

    os.remove(os.path.join(wc, "other", "o.txt"))
    os.remove(os.path.join(plain, "other", "o.txt"))
    done = subprocess.run(["svn", "update", str(plain), "--non-interactive", "--username", HTTP_USER,
                           "--password-from-stdin", "--no-auth-cache"], input=HTTP_PASSWORD, text=True,
                          capture_output=True)
    assert touched(d.update(), wc) == touched(done.stdout.splitlines(), plain) == [
        ("restored", "'WC/other/o.txt'")]

    # Queries inside the external reach its realm with the account.
    assert len(d.blame("other/o.txt")) == 1 and d.get_file_list("other") == ["d/p.txt", "o.txt"]
    assert [str(entry.revision) for entry in d.log("other")] == ["2", "1"]
    assert len(d.diff_summarize("other", start_revision=1, end_revision=2)) == 2
    assert d.ls_tree(os.path.join(wc, "other"))
    assert os.listdir(temp_parent) == []


@pytest.mark.parametrize("scheme", ["http", "svn"])
def test_a_wrong_password_fails_as_svn_says_it(make_driver, svn_httpd, svnserve, tmp_path, temp_parent, scheme):
    name = "wrong-" + uuid.uuid4().hex[:8]
    url = (svn_httpd.add_repo(name, FILES) if scheme == "http" else svnserve.add_repo(name, FILES)) + "/trunk"
    make_driver(url, username=HTTP_USER, password=HTTP_PASSWORD).checkout()
    wrong = make_driver(url, username=HTTP_USER, password="wrong")
    fresh = make_driver(url, username=HTTP_USER, password="wrong", dst=str(tmp_path / "fresh"))
    with pytest.raises(ScmCommandError) as remote:
        wrong.info_by_remote()
    assert ("Password incorrect" if scheme == "svn" else "Authentication failed") in str(remote.value)
    assert (remote.type is ScmAuthFailedError) == (scheme == "http")
    for call in (fresh.checkout, wrong.update):
        with pytest.raises(ScmCommandError) as failed:
            call(retry_times=0)
        assert failed.type is remote.type and str(failed.value) == str(remote.value)
    assert not os.path.exists(fresh._working_path) and os.listdir(temp_parent) == []


def test_an_external_asking_for_the_account_beside_a_url_anyone_reads(make_driver, svn_httpd, temp_parent):
    # The configured URL asks for no account, so none is stored for it; the external on the same
    # server that asks gets it.
    name = "open-" + uuid.uuid4().hex[:8]
    url = svn_httpd.add_repo(name, FILES, location="open") + "/trunk"
    guarded = svn_httpd.add_repo(name + "-guarded", {"o.txt": "o\n"})
    svn_httpd.set_externals(name, guarded + "/trunk guarded", location="open")
    d = make_driver(url, username=HTTP_USER, password=HTTP_PASSWORD)
    assert ("a", os.path.join(d._working_path, "guarded", "o.txt")) in [
        (e["state"], e["filepath"]) for e in d.checkout()]
    assert os.listdir(temp_parent) == []


def test_an_external_where_the_server_refuses_the_account(make_driver, svn_httpd, recording, tmp_path):
    # Each URL is tried once: the run that places what can be placed is the last, and its error stands.
    locked = svn_httpd.add_repo("locked-" + uuid.uuid4().hex[:8], {"o.txt": "o\n"}, location="locked")
    url = repo_with_externals(svn_httpd, "{OTHER}/trunk other", locked + "/trunk locked") + "/trunk"
    done = subprocess.run(["svn", "checkout", url, str(tmp_path / "plain"), "--non-interactive", "--username",
                           HTTP_USER, "--password-from-stdin", "--no-auth-cache"], input=HTTP_PASSWORD, text=True,
                          capture_output=True)
    assert done.returncode != 0 and "E205011" in done.stderr
    d = make_driver(url, username=HTTP_USER, password=HTTP_PASSWORD)
    with pytest.raises(ScmCommandError, match="E205011") as failed:
        d.checkout()
    # What plain svn says, once the other realm's external is placed.
    assert str(failed.value).replace(d._working_path, "WC") == done.stderr.strip().replace(
        str(tmp_path / "plain"), "WC")
    assert os.path.isfile(os.path.join(d._working_path, "other", "o.txt"))
    assert not os.path.exists(os.path.join(d._working_path, "locked", "o.txt"))
    assert [re.search(r"\bsvn (\w+) ", c.line).group(1) for c in recording.calls] == [
        "info", "checkout", "info", "checkout", "info"]
