"""blame."""
import calendar
import shlex
import time

import pytest

from src._scmbase import BlameInfo, ScmCommandError
from tests.cvcsdriver.svn_history import history_url, history_wc  # noqa: F401
from tests.support.replay import Reply
from tests.support.time_zone import local_time_zone


def utc(text):
    return float(calendar.timegm(time.strptime(text, "%Y-%m-%d %H:%M:%S")))


@pytest.fixture
def utc_zone(monkeypatch):
    yield from local_time_zone(monkeypatch, "UTC")


def test_blame_with_local_edits_and_dotted_author(history_wc, utc_zone, recording):
    with open(history_wc.scm_dir + "/a.txt", "a") as f:
        f.write("local\n")
    alice = BlameInfo("alice", None, 1, utc("2020-01-01 10:00:00"))
    john = BlameInfo("john.doe", None, 2, utc("2020-01-02 11:30:00"))
    local = BlameInfo("-", None, "-", 0.0)
    assert history_wc.blame("a.txt") == [alice, john, alice, alice, john, local]
    # A commit without author: svn prints "-", which is the author text.
    assert history_wc.blame("my file.txt")[1] == BlameInfo("-", None, 3, utc("2020-01-03 12:00:00"))
    call = recording.calls[0]
    assert shlex.split(call.line)[1:] == ["blame", history_wc.scm_dir + "/a.txt", "--verbose", "--non-interactive"]
    assert call.kwargs["env"]["LC_ALL"] == "en_US.UTF-8" and call.kwargs["universal_newlines"] is False
    assert call.kwargs["stdout_line_timeout"] == 1800


def test_blame_of_name_with_at_and_of_url(history_wc, history_url, recording):
    url = history_url + "/trunk/x@y.txt"
    assert [b.revision for b in history_wc.blame(url)] == [1]
    assert [b.revision for b in history_wc.blame("x@y.txt", revision=6)] == [1]
    assert shlex.split(recording.calls[0].line)[2] == url + "@"
    assert shlex.split(recording.calls[1].line)[2] == history_wc.scm_dir + "/x@y.txt@"


def test_blame_options(history_wc, recording):
    for kwargs in ({"revision": 2}, {"revision": ""}, {"ignore_whitespace": True}, {"ignore_whitespace": 1},
                   {"include_email": True, "include_externals": True}):
        try:
            history_wc.blame("a.txt", **kwargs)
        except ScmCommandError:
            pass  # an empty revision is svn's error; the command is what counts here
    lines = [c.line for c in recording.calls]
    assert "--revision '2'" in lines[0] or "--revision \"2\"" in lines[0]
    assert shlex.split(lines[1])[-2:] == ["--revision", ""]
    assert lines[2].endswith(" -x '-w --ignore-eol-style'")
    assert "-x" not in shlex.split(lines[3]) and "--revision" not in shlex.split(lines[3])
    assert shlex.split(lines[4])[-1] == "--non-interactive"


def test_blame_revision_zero_is_passed(history_wc, replay):
    runner = replay(Reply(stdout=[]))
    assert history_wc.blame("a.txt", revision=0) == []
    assert shlex.split(runner.calls[0].line)[-2:] == ["--revision", "0"]


@pytest.mark.parametrize("line, expected", [
    ("     5   john.doe 2020-01-02 11:30:00 +0000 (Thu, 02 Jan 2020) x", ("john.doe", 5)),
    ("5 müller 2020-01-02 11:30:00 -0500 (Thu, 02 Jan 2020) x", ("müller", 5)),
    ("  12 a@b.c-d    2020-1-2 3:4:5 +0000 x", ("a@b.c-d", 12)),
    ("     -          -                                            - local", ("-", "-")),
    ("\t5 alice 2020-01-02 11:30:00 +0000 x", ("-", "-")),
    ("     5 al\u00a0ice 2020-01-02 11:30:00 +0000 x", ("-", "-")),
    ("     5 alice 2020-01-02 11:30:00", ("alice", 5)),
])
def test_blame_line_heads(history_wc, replay, line, expected):
    replay(Reply(stdout=[line]))
    (info,) = history_wc.blame("https://example.invalid/r/a.txt")
    assert (info.author, info.revision) == expected
    assert (info.timestamp == 0.0) == (expected[1] == "-")


def test_blame_errors(history_wc, replay):
    with pytest.raises(ScmCommandError):
        history_wc.blame("no-such.txt")
    replay(Reply(stdout=[], stderr=["Skipping binary file: 'bin.dat'"]))
    assert history_wc.blame("bin.dat") == []


@pytest.fixture
def new_york(monkeypatch):
    yield from local_time_zone(monkeypatch, "America/New_York")


def test_blame_times_match_python_local_time(history_wc, replay, new_york):
    import datetime
    texts = ["2021-03-14 01:59:59", "2021-03-14 03:00:00", "2021-03-14 03:30:07", "2021-11-07 00:59:59",
             "2021-11-07 02:00:00", "2021-11-07 02:15:00", "2021-7-4 9:5:3", "1999-12-31 23:59:59",
             "2024-02-29 12:00:00", "2021-03-14 02:30:00", "2021-11-07 01:30:00"]
    replay(Reply(stdout=["%6d %10s %s -0400 (x) line" % (n + 1, "bob", t) for n, t in enumerate(texts)]))
    got = [b.timestamp for b in history_wc.blame("https://example.invalid/r/a.txt")]
    want = [time.mktime(datetime.datetime.strptime(t, "%Y-%m-%d %H:%M:%S").timetuple()) for t in texts]
    assert got == want
