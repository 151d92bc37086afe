"""log, revision_range, _first_revision / start_revision and the revision queries."""
import base64
import calendar
import hashlib
import shlex
import time

import pytest

from src._scmbase import DiffPath, ScmCommandError
from tests.cvcsdriver.svn_history import HISTORY, history_http_url, history_url, history_wc  # noqa: F401
from tests.support.replay import Reply
from tests.support.time_zone import local_time_zone

SEP = "-" * 72


def epoch(iso):
    return float(calendar.timegm(time.strptime(iso[:19], "%Y-%m-%dT%H:%M:%S")))


@pytest.fixture
def west_of_utc(monkeypatch):
    """The process (and so svn) at UTC-5: svn prints "-0500" dates."""
    yield from local_time_zone(monkeypatch, "EST5")


def test_log_of_working_copy_fields_and_changed_paths(history_wc, west_of_utc):
    logs = history_wc.log()
    assert [e.revision for e in logs] == [7, 6, 3, 2, 1]
    by_rev = {e.revision: e for e in logs}
    for rev, entry in by_rev.items():
        author, date, _ = HISTORY[rev - 1]
        assert entry.author == (author if author else "(no author)")
        assert entry.timestamp == epoch(date)  # "-0500" header read, offset cut, local time
        assert entry.email is None
    # Counted message lines stay text: the dashes, the header look-alike and the path look-alike.
    assert by_rev[2].message == (SEP + "\n").join(["first line", ""])[:-1].replace("\n", "") + (
        "r99 | mallory | 2001-01-01 00:00:00 +0000 (Mon, 01 Jan 2001) | 1 line"
        "   M /trunk/not-a-path" "last line")
    assert by_rev[2].changed_paths == [DiffPath("a.txt", "mod")]
    assert by_rev[6].message == "set colorand touch trunk2"
    # /trunk2/x.txt changed in the same commit is not below /trunk.
    assert by_rev[6].changed_paths == [DiffPath("a.txt", "mod")]
    assert by_rev[7].message == ""
    assert by_rev[7].changed_paths == [DiffPath("old.txt", "del"), DiffPath("sub", "add"),
                                       DiffPath("sub/c.txt", "add")]
    assert by_rev[1].changed_paths == [DiffPath(".", "add"), DiffPath("a.txt", "add"),
                                       DiffPath("my file.txt", "add"), DiffPath("old.txt", "add"),
                                       DiffPath("x@y.txt", "add")]


def test_log_over_http_with_branch_of_configured_url(history_http_url, svn_httpd, make_driver, tmp_path):
    driver = make_driver(history_http_url + "/trunk", dst=str(tmp_path / "none"),
                         username=svn_httpd.user, password=svn_httpd.password)
    logs = driver.log(history_http_url + "/trunk")
    assert [e.revision for e in logs] == [7, 6, 3, 2, 1]
    assert logs[1].changed_paths == [DiffPath("a.txt", "mod")]
    # A sibling branch: the branch stays the configured URL's, so no changed path is kept.
    logs = driver.log(history_http_url + "/branches/b1")
    assert [e.revision for e in logs] == [5, 4, 3, 2, 1]
    assert logs[0].author == "alice" and logs[1].author == "müller"
    assert logs[0].changed_paths == [] and logs[1].changed_paths == []
    assert logs[2].changed_paths == [DiffPath("my file.txt", "mod")]  # r3 changed /trunk itself


def test_log_range_limit_and_tokens(history_wc, recording):
    assert [e.revision for e in history_wc.log(start_revision=2, end_revision=3)] == [2, 3]
    assert [e.revision for e in history_wc.log(start_revision=2)] == [7, 6, 3, 2, 1]
    assert [e.revision for e in history_wc.log(limit=2)] == [7, 6]
    assert [e.revision for e in history_wc.log(limit=-1)] == [7, 6, 3, 2, 1]
    logs = [c for c in recording.calls if c.cmd[:2] == ["svn", "log"]]
    words = [shlex.split(c.line) for c in logs]
    assert words[0][4:6] == ["-r", "2:3"] and "-r" not in words[1]
    assert words[2][-2:] == ["--limit", "2"] and "--limit" not in words[3]
    assert words[0][-1].endswith("@")
    assert all(c.cmd[c.cmd.index("-v") + 1] == "--non-interactive" for c in logs)
    assert logs[0].kwargs["env"]["LC_ALL"] == "en_US.UTF-8"
    assert logs[0].kwargs["stdout_filepath"] is None


def test_log_of_relative_path_and_revision_range(history_wc, history_url):
    assert [e.revision for e in history_wc.log("my file.txt")] == [3, 1]
    # revision_range without a path: the configured URL, not the working copy.
    assert history_wc.revision_range() == [7, 6, 3, 2, 1]
    assert history_wc.revision_range(start_revision=1, end_revision=2) == [1, 2]
    assert history_wc._first_revision() == "1"
    assert history_wc.start_revision == "1"


def test_first_revision_without_entries_and_output_forms(history_wc, replay):
    info = Reply(stdout=["URL: file:///r/trunk", "Relative URL: ^/trunk", "Revision: 9",
                         "Last Changed Author: a",
                         "Last Changed Date: 2020-01-02 11:30:00 +0000 (Thu, 02 Jan 2020)"])
    runner = replay(info, Reply(stdout=[SEP]), info, Reply(stdout=[]))
    assert history_wc._first_revision() is None
    assert history_wc.log() == []
    words = shlex.split(runner.calls[1].line)
    assert words[4:6] == ["-r", "1:HEAD"] and words[-2:] == ["--limit", "1"]


def test_log_reader_cases(history_wc, replay):
    head = "r%d | %s | 2020-01-02 11:30:00 %s (Thu, 02 Jan 2020) | %d line%s"
    info = Reply(stdout=["URL: file:///r/trunk", "Relative URL: ^/trunk", "Revision: 9",
                         "Last Changed Author: a", "Last Changed Rev: 9",
                         "Last Changed Date: 2020-01-02 11:30:00 +0000 (Thu, 02 Jan 2020)"])
    out = [SEP,
           head % (5, "a-b.c@d", "+0800", 1, ""), "Changed paths:",
           "   R /trunk/r.txt", "   M /trunk", "   M /trunk2/x", "   M /branches/b/x.txt",
           "   A /trunk/a (1).txt (from /trunk/a.txt:3)", "", "msg", SEP,
           "r6 garbled header", "Changed paths:", "   M /trunk/g.txt", "", "lost", SEP,
           head % (7, "b", "-0500", 3, "s"), "Changed paths:", "   D /trunk/d.txt", "",
           "one", "", SEP, SEP,
           head % (8, "c", "+0000", 1, ""), "", "no paths block", SEP]
    runner = replay(info, Reply(stdout=out))
    logs = history_wc.log()
    assert [e.revision for e in logs] == [5, 7, 8]
    assert logs[0].author == "a-b.c@d"
    assert logs[0].changed_paths == [DiffPath(".", "mod"), DiffPath("a (1).txt", "add")]
    assert logs[1].message == "one" + SEP  # three counted lines: "one", a blank and the dashes
    assert logs[2].message == "" and logs[2].changed_paths == []
    assert runner.calls[1].cmd[-1].endswith("@")


def test_log_reads_undecodable_bytes_as_python_does(history_wc, replay):
    # A byte that is no UTF-8 is a lone surrogate, never white space (0xa0 and 0x85 are Unicode blanks),
    # and an overlong form is as many lone surrogates as it has bytes.
    info = Reply(stdout=["URL: file:///r/trunk", "Relative URL: ^/trunk", "Revision: 9",
                         "Last Changed Author: a", "Last Changed Rev: 9",
                         "Last Changed Date: 2020-01-02 11:30:00 +0000 (Thu, 02 Jan 2020)"])
    out = [SEP, "r5 | \udca0ob\udc85 | 2020-01-02 11:30:00 +0000 (Thu, 02 Jan 2020) | 1 line", "Changed paths:",
           "   A /trunk/\udcc0\udcaf\udc85", "", "m", SEP]
    replay(info, Reply(stdout=out))
    [entry] = history_wc.log()
    assert entry.author == "\udca0ob\udc85"
    assert entry.changed_paths == [DiffPath("\udcc0\udcaf\udc85", "add")]


def test_log_errors_raise(history_wc):
    with pytest.raises(ScmCommandError):
        history_wc.log("no-such-file")


def test_revision_queries(history_wc, history_url):
    assert history_wc.check_merged_revision(2) is False
    assert history_wc.check_merged_revision(5) is True   # changed only /branches/b1
    assert history_wc.check_merged_revision(99) is True  # the client's error is swallowed
    assert history_wc.list_revisions() == [7, 6, 3, 2, 1]
    assert history_wc.get_revision_time(6) == epoch(HISTORY[5][1])
    assert history_wc.get_revision_time(5) is None  # not on the configured URL's history
    assert history_wc.revision_lt(9, 10) and history_wc.revision_lt("9", "10")
    assert not history_wc.revision_lt("10", "10")
    with pytest.raises(ValueError):
        history_wc.revision_lt("HEAD", 1)


def test_list_revisions_of_no_working_copy_is_empty(make_driver, tmp_path):
    assert make_driver("file:///nowhere", dst=str(tmp_path / "none")).list_revisions() == []


def test_log_times_go_through_an_overridden_date_parser(history_wc):
    import datetime
    seen = []

    def parse(text):
        seen.append(text)
        return datetime.datetime(2000, 1, 1)
    history_wc._convert_str_to_datetime = parse
    logs = history_wc.log(limit=1)
    assert logs[0].timestamp == time.mktime(datetime.datetime(2000, 1, 1).timetuple())
    assert seen[-1].startswith("2020-01-07 ")  # the entry's date (info reads one too)


def test_log_of_a_copy_on_its_own_branch(history_http_url, svn_httpd, make_driver, tmp_path):
    url = history_http_url + "/branches/b1"
    driver = make_driver(url, dst=str(tmp_path / "none"), username=svn_httpd.user, password=svn_httpd.password)
    logs = driver.log(url, start_revision=4, end_revision=5)
    # "A /branches/b1 (from /trunk:3)": the copy source is cut off, the branch itself is ".".
    assert [(e.revision, e.changed_paths) for e in logs] == [
        (4, [DiffPath(".", "add")]), (5, [DiffPath("a.txt", "mod")])]


def test_log_of_branch_with_blank_and_non_ascii_name(svn_repo_factory, make_driver, tmp_path):
    # svn info prints the branch percent-encoded ("^/branches/rel%201%C3%B6"), svn log decoded.
    import subprocess
    url = svn_repo_factory()
    branch = url + "/branches/rel 1ö"
    subprocess.run(["svn", "copy", "-q", "-m", "branch", url + "/trunk", branch], check=True)
    wc = tmp_path / "bwc"
    subprocess.run(["svn", "checkout", "-q", branch, str(wc)], check=True)
    (wc / "a.txt").write_text("changed\n")
    subprocess.run(["svn", "commit", "-q", "-m", "edit", str(wc)], check=True)
    driver = make_driver(branch, dst=str(wc))
    logs = driver.log(start_revision=3, end_revision=4)
    assert [(e.revision, e.changed_paths) for e in logs] == [
        (3, [DiffPath(".", "add")]), (4, [DiffPath("a.txt", "mod")])]
    assert [e.changed_paths for e in driver.log(branch, limit=1)] == [[DiffPath("a.txt", "mod")]]


def test_password_written_into_url_stays_off_command_lines(history_http_url, svn_httpd, make_driver, tmp_path,
                                                           recording):
    from urllib.parse import quote
    head, rest = history_http_url.split("://")
    url = "%s://%s:%s@%s/trunk" % (head, svn_httpd.user, quote(svn_httpd.password, safe=""), rest)
    driver = make_driver(url, dst=str(tmp_path / "none"))
    assert driver.revision_range() == [7, 6, 3, 2, 1]
    assert driver._first_revision() == "1"
    assert driver.get_revision_time(6) == epoch(HISTORY[5][1])
    assert driver.diff_lines("a.txt", 1, 2).add == [2, 5]
    assert "+TWO" in driver.diff(url + "/a.txt", end_revision=2)
    assert [b.revision for b in driver.blame(url + "/a.txt")] == [1, 2, 1, 1, 2]
    user_url = "%s://%s@%s/trunk" % (head, svn_httpd.user, rest)
    assert driver.diff_summarize(url, 1, 2) == [DiffPath(user_url + "/a.txt", "mod")]
    secret = quote(svn_httpd.password, safe="")
    assert len(recording.calls) == 10
    assert not [c.line for c in recording.calls if secret in c.line or svn_httpd.password in c.line]


@pytest.fixture
def hash_account(svn_httpd):
    """A second account of the server whose password holds a raw "#" and "?" (Apache reads the
    password file on every request)."""
    passwords = svn_httpd.dir / "htpasswd"
    kept = passwords.read_text()
    user, password = "hash-user", "Tr0ub4dor#3x?yz"
    digest = base64.b64encode(hashlib.sha1(password.encode()).digest()).decode()
    passwords.write_text(kept + "%s:{SHA}%s\n" % (user, digest))
    yield user, password
    passwords.write_text(kept)


def test_raw_hash_and_question_mark_in_the_url_password(history_http_url, hash_account, make_driver, tmp_path,
                                                         recording):
    user, password = hash_account
    head, rest = history_http_url.split("://")
    driver = make_driver("%s://%s:%s@%s/trunk" % (head, user, password, rest), dst=str(tmp_path / "none"))
    user_url = "%s://%s@%s/trunk" % (head, user, rest)
    assert driver.scm_url == user_url
    assert driver.revision_range() == [7, 6, 3, 2, 1]
    assert driver.info(remote=True).url == user_url and driver.check_auth() is True
    assert driver.diff_summarize(driver.scm_url, 1, 2) == [DiffPath(user_url + "/a.txt", "mod")]
    assert not [c.line for c in recording.calls if password in c.line or "3x?yz" in c.line]


def limits(recording):
    return [c.kwargs["stdout_line_timeout"] for c in recording.calls]


@pytest.mark.parametrize("call", [
    lambda d: d.log(d.scm_url, interval=60),
    lambda d: d.log(interval=60),
    lambda d: d.revision_range(interval=60),
    lambda d: d.list_revisions(interval=60),
    lambda d: d.check_merged_revision(3, interval=60),
])
def test_the_callers_interval_bounds_every_run_of_the_call(history_wc, recording, call):
    call(history_wc)
    assert limits(recording) == [60, 60]                     # svn info, then svn log


@pytest.mark.parametrize("interval, expected", [(180, [180, 180]), (600, [180, 600]), (None, [180, None])])
def test_an_inner_run_keeps_its_own_limit_where_the_callers_is_looser(history_wc, recording, interval, expected):
    history_wc.log(history_wc.scm_url, interval=interval)
    assert limits(recording) == expected


def test_the_working_copys_url_is_looked_up_within_the_callers_interval(history_wc, make_driver, recording):
    d = make_driver("", dst=history_wc.scm_dir)
    assert d.cat_file("a.txt", 1, interval=60).startswith("one")
    assert d.diff_lines("a.txt", 1, 2, interval=90).add == [2, 5]
    assert limits(recording) == [60, 60, 90]                  # the URL is looked up once


@pytest.mark.timeout(60)
def test_a_server_that_never_answers_holds_a_call_no_longer_than_its_interval(make_driver, tmp_path):
    import socket
    from src.subprocc import SubProcTimeoutError
    with socket.socket() as server:
        server.bind(("127.0.0.1", 0))
        server.listen(8)
        url = "http://127.0.0.1:%d/svn/r/trunk" % server.getsockname()[1]
        driver = make_driver(url, dst=str(tmp_path / "none"))
        started = time.monotonic()
        with pytest.raises(SubProcTimeoutError):
            driver.revision_range(interval=2)
        assert time.monotonic() - started < 30


def test_log_keeps_blanks_at_the_end_of_changed_paths(svn_repo_factory, make_driver, tmp_path):
    import subprocess
    url = svn_repo_factory()
    wc = tmp_path / "twc"
    subprocess.run(["svn", "checkout", "-q", url + "/trunk", str(wc)], check=True)
    (wc / "trail.txt ").write_text("t\n")
    subprocess.run(["svn", "add", "-q", str(wc / "trail.txt ")], check=True)
    subprocess.run(["svn", "commit", "-q", "-m", "add", str(wc)], check=True)
    subprocess.run(["svn", "copy", "-q", "-m", "copy", url + "/trunk/trail.txt ", url + "/trunk/copy "], check=True)
    driver = make_driver(url + "/trunk", dst=str(wc))
    logs = driver.log(url + "/trunk", start_revision=3, end_revision=4)
    assert [e.changed_paths for e in logs] == [[DiffPath("trail.txt ", "add")], [DiffPath("copy ", "add")]]
