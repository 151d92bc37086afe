"""checkout, update and cleanup against real repositories and servers; the progress reader and the
retries after a 502."""
import logging
import os
import time

import pytest

from src._scmbase import ScmAuthFailedError, ScmCommandError, ScmNetworkError
from tests.cvcsdriver import reference
from tests.cvcsdriver.svn_servers import HTTP_PASSWORD, HTTP_USER, commit_file, svn_ssh_url
from tests.support.replay import Reply

BAD_GATEWAY = "svn: E175002: Unexpected HTTP status 502 'Bad Gateway' on '/r'"


def by_path(entries):
    return {e["filepath"]: e["state"] for e in entries}


def test_checkout_then_update(make_driver, svn_repo_factory, tmp_path):
    url = svn_repo_factory()
    d = make_driver(url + "/trunk")
    seen = []
    before = time.time()
    entries = d.checkout(callback=seen.append)
    wc = d._working_path
    assert by_path(entries) == {os.path.join(wc, p): "a" for p in ("a.txt", "dir x", "dir x/b.txt", "-dash.txt")}
    assert all(list(e) == ["state", "filepath", "timestamp"] for e in entries)
    assert all(isinstance(e["timestamp"], float) and before <= e["timestamp"] <= time.time() for e in entries)
    assert seen[-1] == "Checked out revision 2." and len(seen) == len(entries) + 1
    assert os.path.isfile(os.path.join(wc, "dir x", "b.txt"))

    assert d.update() == []                                    # nothing changed
    commit_file(url, "a.txt", "changed\n")
    commit_file(url, "new.txt", "new\n")
    assert by_path(d.update()) == {os.path.join(wc, "a.txt"): "u", os.path.join(wc, "new.txt"): "a"}
    assert by_path(d.update(revision=2)) == {os.path.join(wc, "a.txt"): "u", os.path.join(wc, "new.txt"): "d"}
    os.remove(os.path.join(wc, "a.txt"))
    assert by_path(d.update(revision="2")) == {"'%s'" % os.path.join(wc, "a.txt"): "restored"}


def test_flags_change_nothing(make_driver, replay, confined):
    d = make_driver("svn://h/r")
    runner = replay()
    d.checkout(42, None, False, False, None, 3)
    d.checkout("42")
    d.update(42, None, False, False, False, False)
    d.update(revision="42")
    lines = confined.steady(runner.lines)
    assert len(lines) == 4 and lines[0] == lines[1] and lines[2] == lines[3]
    assert lines[0] == confined(d) + 'svn checkout "svn://h/r" "%s" --non-interactive --revision "42"' % (
        d._working_path)
    assert lines[2] == confined(d) + 'svn update "%s" --non-interactive --revision "42"' % d._working_path


def test_progress_lines(make_driver, replay):
    d = make_driver("svn://h/r")
    replay(Reply(stdout=[
        "Updating '/wc':", "A    dir with blanks/f i le.txt", "U    x", "UU   props-and-text", " U   lead-blank",
        "Restored '/wc/gone file'", "Ünï    unicode word", "Updated to revision 3.", "At revision 3.",
        "Checked out revision 3.", "",
    ]))
    entries = d.update()
    assert [(e["state"], e["filepath"]) for e in entries] == [
        ("a", "dir with blanks/f i le.txt"), ("u", "x"), ("restored", "'/wc/gone file'"),
        ("ünï", "unicode word")]


def test_cleanup(svn_wc, make_driver, replay, confined, tmp_path):
    assert svn_wc.cleanup() is None
    assert svn_wc.cleanup("dir x") is None                      # relative to the working copy
    runner = replay()
    svn_wc.cleanup(os.path.join(svn_wc._working_path, "a b"))
    with pytest.raises(ScmCommandError, match="path outside the working copy"):
        svn_wc.cleanup(str(tmp_path / "elsewhere"))
    # Without a working path svn runs in the current directory, confined to what it cleans.
    make_driver(dst=None).cleanup(str(tmp_path / "elsewhere"))
    assert confined.steady(runner.lines) == [confined(svn_wc) + 'svn cleanup "%s/a b"' % svn_wc._working_path,
                            confined(svn_wc).replace(svn_wc._working_path, str(tmp_path / "elsewhere")) +
                            'svn cleanup "%s"' % (tmp_path / "elsewhere")]


def test_cleanup_outside_a_working_copy(make_driver, tmp_path):
    d = make_driver(dst=str(tmp_path))
    with pytest.raises(ScmCommandError, match="E155007"):
        d.cleanup()


def test_http_credentials(make_driver, svn_http_repo, tmp_path, caplog):
    log = tmp_path / "out.log"
    d = make_driver(svn_http_repo + "/trunk", username=HTTP_USER, password=HTTP_PASSWORD,
                    stdout_filepath=str(log), stderr_filepath=str(log), print_enable=True)
    assert len(d.checkout()) == 4
    assert d.update() == []
    assert HTTP_PASSWORD not in log.read_text() and "--password-from-stdin" in log.read_text()


@pytest.mark.parametrize("password", ["wrong", None])
def test_http_auth_failure_is_raised_at_once(make_driver, svn_http_repo, password, caplog, tmp_path):
    d = make_driver(svn_http_repo + "/trunk", username=HTTP_USER, password=password, dst=str(tmp_path / "new/wc"))
    with pytest.raises(ScmAuthFailedError) as err:
        d.checkout()
    assert "E215004" in str(err.value)
    # The launcher made the working copy's directories for svn; svn made nothing, so they go again.
    assert "retrying" not in caplog.text and not os.path.exists(tmp_path / "new")


def test_retries_on_fresh_checkout(make_driver, bad_gateway, caplog):
    bad_gateway.upstream_port = None                          # every connection answers 502
    d = make_driver(bad_gateway.url_for("/svn/web/trunk"), username=HTTP_USER, password=HTTP_PASSWORD)
    with caplog.at_level(logging.ERROR, logger="cvcsdriver"):
        with pytest.raises(ScmNetworkError, match="502 'Bad Gateway'"):
            d.checkout()
    counts = [m.rsplit("[", 1)[1] for m in caplog.messages]
    assert counts == ["3]retrying...", "2]retrying...", "1]retrying...", "0]retrying..."]
    assert all(m.startswith("checkout svn repo network error: svn: E") for m in caplog.messages)
    assert bad_gateway.failed == 4 and not os.path.exists(d._working_path)


def test_update_retries_clean_up_and_succeed(make_driver, svn_http_repo, bad_gateway, caplog, recording, confined):
    d = make_driver(bad_gateway.url_for("/svn/web/trunk"), username=HTTP_USER, password=HTTP_PASSWORD)
    d.checkout()                                              # relayed to Apache
    os.remove(os.path.join(d._working_path, "a.txt"))
    bad_gateway.fail = 1
    with caplog.at_level(logging.ERROR, logger="cvcsdriver"):
        entries = d.update()
    assert [m.endswith("[3]retrying...") for m in caplog.messages] == [True]
    assert caplog.messages[0].startswith("update svn repo network error: ")
    assert [e["state"] for e in entries] == ["restored"]
    # The call's first connection is its info run, which fills the account's cache: that run is repeated.
    failed, cleanup, fill, update = recording.calls[-4:]
    assert failed.line == fill.line and " svn info " in fill.line and confined(d) + "svn update" in confined.steady(update.line)
    assert confined.steady(cleanup.line) == confined(d) + "svn cleanup" and cleanup.kwargs["cwd"] == d._working_path


@pytest.mark.parametrize("retry_times", [0, -1])
def test_no_retry_below_one(make_driver, replay, retry_times, caplog):
    d = make_driver("http://h/r")
    runner = replay(Reply(stderr=[BAD_GATEWAY]), Reply())
    with pytest.raises(ScmNetworkError):
        d.checkout(retry_times=retry_times)
    assert len(runner.calls) == 1 and caplog.messages == []


def test_retry_count_with_cleanups(make_driver, replay, tmp_path, caplog):
    d = make_driver("http://h/r", dst=str(tmp_path))        # the working path exists: cleanups run
    runner = replay(*[Reply(stderr=[BAD_GATEWAY]), Reply()] * 2 + [Reply(stdout=["A    f"])])
    entries = d.update(retry_times=2)
    words = [c.line.split() for c in runner.calls]
    assert [w[w.index("svn") + 1] for w in words] == ["update", "cleanup", "update", "cleanup", "update"]
    assert [e["filepath"] for e in entries] == ["f"] and len(caplog.messages) == 2


def test_cleanup_failure_ends_the_retries_keeping_the_network_error(make_driver, replay, tmp_path, caplog):
    d = make_driver("http://h/r", dst=str(tmp_path))
    runner = replay(Reply(stderr=[BAD_GATEWAY]), Reply(stderr=["svn: E155007: not a working copy"]))
    with pytest.raises(ScmNetworkError) as err:
        d.update()
    assert len(runner.calls) == 2
    assert type(err.value.__put_back_error__) is ScmCommandError
    assert "E155007" in str(err.value.__put_back_error__) and "E155007" in caplog.messages[-1]


def test_interrupt_during_the_cleanup_is_not_turned_into_the_network_error(make_driver, replay, tmp_path):
    d = make_driver("http://h/r", dst=str(tmp_path))
    runner = replay(Reply(stderr=[BAD_GATEWAY]), Reply(raises=KeyboardInterrupt()))
    with pytest.raises(KeyboardInterrupt):
        d.update()
    assert len(runner.calls) == 2


def test_svn_ssh_with_key(make_driver, svn_repo, svn_sshd):
    d = make_driver(svn_ssh_url(svn_sshd, svn_repo) + "/trunk", ssh_file=str(svn_sshd.key_path), port=svn_sshd.port)
    assert len(d.checkout()) == 4
    assert d.info(remote=True).commit_revision == 2
    other = make_driver(svn_ssh_url(svn_sshd, svn_repo) + "/trunk", dst=d._working_path + "2",
                        ssh_file=str(svn_sshd.other_key_path), port=svn_sshd.port)
    with pytest.raises(ScmCommandError):
        other.checkout()


def test_progress_reader_matches_python_re(make_driver, replay):
    import random
    rng = random.Random(9)
    pieces = ["A", "U", "Dz", "_", "9", " ", "    ", "\t", "é", "ß", "٣", "İ", "\u00a0", "Restored ", "'", "x y", "\udcff"]
    lines = ["".join(rng.choice(pieces) for _ in range(rng.randint(0, 6))) for _ in range(3000)]
    d = make_driver("svn://h/r")
    replay(Reply(stdout=lines))
    got = [(e["state"], e["filepath"]) for e in d.update()]
    assert got == [(r[0].lower(), r[1]) for r in map(reference.progress_entry, lines) if r]


def test_account_in_the_url_stays_out_of_the_command(make_driver, svn_http_repo, recording, caplog):
    from urllib.parse import quote
    url = svn_http_repo.replace("http://", "http://%s:%s@" % (HTTP_USER, quote(HTTP_PASSWORD, safe=""))) + "/trunk"
    d = make_driver(url)
    assert len(d.checkout()) == 4
    assert d.check_auth() is True
    for call in recording.calls:
        assert quote(HTTP_PASSWORD, safe="") not in call.line and HTTP_PASSWORD not in call.line
    assert '"http://%s@127.0.0.1' % HTTP_USER in recording.calls[0].line
    assert recording.calls[0].kwargs["env"]["CVCS_SVN_PASSWORD"] == HTTP_PASSWORD


def test_paths_holding_an_at_sign(make_driver, svn_repo_factory, tmp_path, replay, confined):
    # svn reads the text after a path's last "@" as a peg revision ("job@2": revision "2").
    url = svn_repo_factory(files={"a.txt": "a\n", "x@y/b.txt": "b\n"}) + "/trunk"
    d = make_driver(url, dst=str(tmp_path / "job@2"))
    assert len(d.checkout()) == 3 and os.path.isdir(os.path.join(str(tmp_path), "job@2", ".svn"))
    assert d.update() == []
    assert d.info().url == url and d.info_by_path("x@y").url == url + "/x@y"
    assert d.cleanup() is None and d.cleanup("x@y") is None
    runner = replay()
    d.cleanup("plain")
    assert confined.steady(runner.lines) == [confined(d) + 'svn cleanup "plain"']  # ordinary operands keep their text


@pytest.mark.usefixtures("landlock")
def test_svn_ssh_through_the_confinement_leaves_known_hosts_alone(make_driver, svn_repo, svn_sshd, git_env):
    # Confined, ssh cannot record a new host key: with StrictHostKeyChecking=no it goes on quietly.
    saved = git_env.known_hosts.read_text()
    git_env.known_hosts.write_text("")
    try:
        d = make_driver(svn_ssh_url(svn_sshd, svn_repo) + "/trunk", ssh_file=str(svn_sshd.key_path),
                        port=svn_sshd.port, ssh_strict_host_key_checking="no")
        assert len(d.checkout()) == 4 and d.update() == []
        assert git_env.known_hosts.read_text() == ""
    finally:
        git_env.known_hosts.write_text(saved)
