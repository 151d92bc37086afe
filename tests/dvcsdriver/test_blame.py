"""blame and _base_blame: real git on a three-author file, and the line reader against Python's re."""
import os
import random
import re

import pytest

from src import _dvcsdriver, _scmbase as base
from tests.support.gitrepos import GitRepoBuilder, git, rev_parse, write_files
from tests.support.replay import Reply

PATTERN_AUTHOR = r"^[\^]?(\w+) .*?\s?\((.*?) (\d+) [\+|-]\d{4}\s+\d+\)\s.*$"
PATTERN_EMAIL = r"^[\^]?(\w+) .*?\s?\(<(.*?)>\s+(\d+) [\+|-]\d{4}\s+\d+\)\s.*$"
ID = "0123456789abcdef0123456789abcdef01234567"


def commit_as(builder, wt, author, email, files, message):
    write_files(wt, files)
    git("add", "-A", cwd=wt)
    date = builder.next_date()
    env = dict(os.environ, GIT_AUTHOR_NAME=author, GIT_AUTHOR_EMAIL=email)
    git("commit", "-q", "-m", message, cwd=wt, date=date, env=env)
    return rev_parse(wt), float(date.split()[0])


@pytest.fixture(scope="module")
def repo(tmp_path_factory, git_env):
    """three.txt: root by Ann, then Bob, Carla (empty e-mail) and a whitespace-only change by Dan."""
    builder = GitRepoBuilder(tmp_path_factory.mktemp("blame"))
    wt = builder.worktree("three")
    c = {}
    c["ann"] = commit_as(builder, wt, "Ann", "ann@example.com", {"three.txt": "one\ntwo\nthree\nfour\n"}, "root")
    c["bob"] = commit_as(builder, wt, "Bob Builder", "bob@example.com", {"three.txt": "one\nTWO\nthree\nfour\n"}, "b")
    c["carla"] = commit_as(builder, wt, "Carla Longname", "", {"three.txt": "one\nTWO\nthree\nFOUR\nfive\n"}, "c")
    c["dan"] = commit_as(builder, wt, "Dan", "dan@example.com", {"three.txt": "one   \nTWO\nthree\nFOUR\nfive\n"}, "d")
    return wt, c


@pytest.fixture
def driver(repo, make_driver):
    return make_driver(dst=str(repo[0]))


def expect(c, *names, email=False):
    authors = {"ann": "Ann", "bob": "Bob Builder", "carla": "Carla Longname", "dan": "Dan"}
    emails = {"ann": "ann@example.com", "bob": "bob@example.com", "carla": "", "dan": "dan@example.com"}
    return [base.BlameInfo(author=authors[n], email=emails[n] if email else None, revision=c[n][0],
                           timestamp=c[n][1]) for n in names]


def test_three_authors_root_and_padded_names(driver, repo):
    _, c = repo
    infos = driver.blame("three.txt")
    # "Ann" and "Dan" are padded to the width of "Carla Longname"; the root line has its full id.
    assert infos == expect(c, "dan", "bob", "ann", "carla", "carla")
    assert all(type(i.timestamp) is float for i in infos)


def test_include_email_pairs_two_runs_by_position(driver, repo, recording):
    _, c = repo
    assert driver.blame("three.txt", include_email="yes") == expect(c, "dan", "bob", "ann", "carla", "carla", email=True)
    first, second = recording.calls
    assert second.cmd == first.cmd[:2] + ["-e"] + first.cmd[2:]
    assert "--root" in first.cmd


@pytest.mark.parametrize("revision, names", [
    (None, ("dan", "bob", "ann", "carla", "carla")),
    ("", ("dan", "bob", "ann", "carla", "carla")),
    ("bob", ("ann", "bob", "ann", "ann")),
])
def test_revision(driver, repo, revision, names):
    _, c = repo
    if revision in c:
        revision = c[revision][0]
    assert driver.blame("three.txt", revision=revision) == expect(c, *names)


@pytest.mark.parametrize("flag, first_line", [(True, "ann"), (1, "dan"), ("yes", "dan"), (False, "dan")])
def test_ignore_whitespace_only_for_true(driver, repo, flag, first_line):
    _, c = repo
    assert driver.blame("three.txt", ignore_whitespace=flag)[0] == expect(c, first_line)[0]


def test_include_externals_runs_in_the_files_directory(submodule_remote, submodule_clone, make_driver):
    top = submodule_clone
    inner = top / submodule_remote.x_path / "x.txt"
    driver = make_driver(dst=str(top))
    [info] = driver.blame(str(inner), include_externals=True)
    assert info.revision == submodule_remote.x.head
    with pytest.raises(base.ScmCommandError):  # in the top repository the file lies in another repository
        driver.blame(str(inner), include_externals=1)


def test_failures(driver, tmp_path, monkeypatch, make_driver, replay):
    with pytest.raises(base.ScmCommandError, match="no such path"):
        driver.blame("missing.txt")
    with pytest.raises(base.ScmCommandError):
        driver.blame("three.txt", revision="no-such-revision")
    # A hostile path stays one word.
    monkeypatch.chdir(tmp_path)
    with pytest.raises(base.ScmCommandError):
        driver.blame("$(touch pwned)")
    assert not (tmp_path / "pwned").exists()


# Lines git cannot be made to print, through the replay runner: (line, author, revision, time).
LINE_TABLE = [
    (ID + " (Ann   1700000000 +0000 1) x", "Ann", ID, 1700000000.0),
    ("^" + ID[:39] + " (Ann 1700000000 +0000 1) x", "Ann", ID[:39], 1700000000.0),
    (ID + " old/name.c  (Bob B  1700000000 -0130  12) int x;", "Bob B", ID, 1700000000.0),
    (ID + " (Ann (QA) 1700000000 |0000 3)\t", "Ann (QA)", ID, 1700000000.0),
    (ID + " (Zoë Ünal 1700000000 +0100 1) é", "Zoë Ünal", ID, 1700000000.0),
    (ID + " (Ann 1700000000 +0000 1)", "-", "-", 0.0),        # no blank after ")"
    (ID + " (Ann 1700000000 +000 1) x", "-", "-", 0.0),       # three-digit zone
    ("", "-", "-", 0.0),
    ("fatal-looking text", "-", "-", 0.0),
]


@pytest.mark.parametrize("line, author, revision, time", LINE_TABLE)
def test_line_table(make_driver, tmp_path, replay, line, author, revision, time):
    replay(Reply(stdout=[line]))
    [info] = make_driver(dst=str(tmp_path)).blame("f")
    assert (info.author, info.revision, info.timestamp, info.email) == (author, revision, time, None)


@pytest.mark.parametrize("authors, emails, expected", [
    (["A", "B", "C"], ["a", "b"], [("A", "a"), ("B", "b")]),
    (["A"], ["a", "b", "c"], [("A", "a")]),
    (["A", "B"], ["<>", "unmatched"], [("A", ""), ("B", "-")]),
])
def test_email_run_pairing(make_driver, tmp_path, replay, authors, emails, expected):
    author_lines = [ID + " (%s 1700000000 +0000 1) x" % a for a in authors]
    email_lines = [e if e == "unmatched" else ID + " (%s   1700000000 +0000 1) x" % (e if e.startswith("<") else "<%s>" % e)
                   for e in emails]
    replay(Reply(stdout=author_lines), Reply(stdout=email_lines))
    infos = make_driver(dst=str(tmp_path)).blame("f", include_email=1)
    assert [(i.author, i.email) for i in infos] == expected


def reference(pattern, line):
    """The documented reading of one line, with Python's re."""
    found = re.findall(pattern, line)
    if not found:
        return {"author": "-", "revision": "-", "timestamp": 0.0}
    revision, author, time = found[0]
    return {"author": author.strip(), "revision": revision.strip(), "timestamp": float(time)}


def random_lines(seed, count):
    rnd = random.Random(seed)
    pieces = ["^", ID[:8], "ab_9", " ", " ", "  ", "(", ")", "<", ">", "a@b", "Ann", "1700000000", "17", "+0000",
              "-0130", "|1234", "+000", "\t", "1", ") ", "x", "é", "٣٤", "\u2003", "\n", "\r", "(<", ">  "]
    samples = [ID + " (Ann   1700000000 +0000 1) x", ID + " (<a@b>   1700000000 +0000 12) y"]
    for _ in range(count):
        if rnd.random() < 0.5:
            yield "".join(rnd.choice(pieces) for _ in range(rnd.randint(1, 16)))
        else:
            chars = list(rnd.choice(samples))
            for _ in range(rnd.randint(1, 3)):
                pos = rnd.randrange(len(chars) + 1)
                if rnd.random() < 0.5 and pos < len(chars):
                    del chars[pos]
                else:
                    chars.insert(pos, rnd.choice(pieces))
            yield "".join(chars)


@pytest.mark.parametrize("pattern", [PATTERN_AUTHOR, PATTERN_EMAIL, r"^(\w+) \((\S+) (\d+)", re.compile(PATTERN_AUTHOR)])
def test_base_blame_reads_lines_as_re_does(make_driver, tmp_path, replay, pattern):
    lines = list(random_lines(str(pattern), 3000)) + [line for line, *_ in LINE_TABLE]
    runner = replay(Reply(stdout=lines))
    entries = make_driver(dst=str(tmp_path))._base_blame(["git", "blame"], str(tmp_path), pattern)
    assert entries == [reference(pattern, line) for line in lines]
    assert list(entries[0]) == ["author", "revision", "timestamp"]
    if pattern != r"^(\w+) \((\S+) (\d+)":  # the sample reaches the matching paths
        assert sum(e["revision"] != "-" for e in entries) > 100
    assert runner.calls[0].kwargs["cwd"] == str(tmp_path)


def test_blame_reads_a_hosts_own_base_blame(make_driver, tmp_path):
    class HostDriver(_dvcsdriver.DvcsDriver):
        def _base_blame(self, cmd, working_path, pattern, interval=180):
            self.seen = (cmd, working_path, pattern, interval)
            return [{"author": "A", "revision": "r", "timestamp": 1.0}]

    driver = HostDriver(base.ScmParmes(url="", dst=str(tmp_path)), stdout_filepath=None, stderr_filepath=None)
    assert driver.blame("f", interval=5) == [base.BlameInfo("A", None, "r", 1.0)]
    assert driver.seen == (["git", "blame", "-l", "-t", "--root", '"HEAD"', "--", '"f"'], str(tmp_path),
                           PATTERN_AUTHOR, 5)
