"""The commit reader `_show_commit`: real commits of every shape, and parser cases real git cannot make."""
import logging
import os

import pytest

from src._scmbase import DiffPath, ScmCommandError, ScmRevisionNotFoundError
from tests.dvcsdriver.frame_environment import inherits_the_process_environment
from tests.support import gitrepos
from tests.support.gitrepos import git
from tests.support.replay import Reply

FORMAT = '--format="-AUTHOR:%cn%n-EMAIL:%ce%n-TIME:%ct%n-MESSAGE:%s-----------"'


def commit_as(builder, wt, committer, files, message):
    """A commit whose committer name is `committer`."""
    gitrepos.write_files(wt, files)
    if files:
        git("add", "-A", "--", *files, cwd=wt)
    env = dict(os.environ, GIT_COMMITTER_NAME=committer, GIT_COMMITTER_EMAIL="ci@example.com")
    date = builder.next_date()
    env["GIT_AUTHOR_DATE"] = env["GIT_COMMITTER_DATE"] = date
    git("commit", "-q", "--allow-empty", "--allow-empty-message", "-m", message, cwd=wt, env=env)
    return gitrepos.rev_parse(wt), float(date.split()[0])


@pytest.fixture(scope="module")
def repo(tmp_path_factory, git_env):
    """A working copy whose commits each show one case; `c` maps a label to (id, commit time)."""
    builder = gitrepos.GitRepoBuilder(tmp_path_factory.mktemp("commit"))
    wt = builder.worktree("wt")
    c = {}
    c["root"] = commit_as(builder, wt, "Bob (build)", {"a.txt": "1\n", "old name.txt": "x\n"}, "Initial")
    c["two_parens"] = commit_as(builder, wt, "Ann (x) Lee (y) Jr", {"a.txt": "2\n"},
                                "first line\nsecond line\n\nbody never read")
    c["rename"] = commit_as(builder, wt, "Plain Name", {"old name.txt": None, "new name.txt": "x\n"}, "mv---")
    c["quoted"] = commit_as(builder, wt, "Q", {"\u00fc.txt": "u\n", "tab\tname.txt": "t\n",
                                               os.fsdecode(b"raw\xff.bin"): b"\xff"}, "odd names")
    c["empty"] = commit_as(builder, wt, "E", {}, "")
    # a.txt differs from both parents of the merge; side.txt comes from the second parent.
    git("checkout", "-q", "-b", "side", cwd=wt)
    commit_as(builder, wt, "S", {"a.txt": "side\n", "side.txt": "s\n"}, "side work")
    git("checkout", "-q", "master", cwd=wt)
    commit_as(builder, wt, "M", {"a.txt": "main\n"}, "main work")
    git("merge", "-q", "--no-commit", "side", cwd=wt, check=False)
    c["merge"] = commit_as(builder, wt, "M", {"a.txt": "resolved\n"}, "Merge side")
    builder.tag(wt, "annotated", c["rename"][0], message="M  looks like a path line\n\nA\tand another")
    return wt, c


@pytest.fixture
def driver(make_driver, repo):
    return make_driver(dst=str(repo[0]))


@pytest.mark.parametrize("label, author, message, paths", [
    ("root", "Bob ", "Initial", [DiffPath("a.txt", "add"), DiffPath("old name.txt", "add")]),
    ("two_parens", "Ann  Jr", "first line second line", [DiffPath("a.txt", "mod")]),
    ("rename", "Plain Name", "mv---", [DiffPath("new name.txt", "add"), DiffPath("old name.txt", "del")]),
    ("quoted", "Q", "odd names", [DiffPath(os.fsdecode(b"raw\xff.bin"), "add"), DiffPath("tab\tname.txt", "add"),
                                  DiffPath("\u00fc.txt", "add")]),
    ("empty", "E", "", []),
    # Once against each parent, in parent order: main then side.
    ("merge", "M", "Merge side", [DiffPath("a.txt", "mod"), DiffPath("side.txt", "add"), DiffPath("a.txt", "mod")]),
])
def test_show_commit_reads_the_commit(driver, repo, label, author, message, paths):
    commit, time = repo[1][label]
    info = driver._show_commit(commit)
    assert (info.author, info.message, info.timestamp, info.revision) == (author, message, time, commit)
    assert type(info.timestamp) is float and info.email == "ci@example.com"
    assert info.changed_paths == paths


def test_revision_is_returned_as_named(driver, repo):
    head = driver._show_commit("HEAD")
    assert head.revision == "HEAD" and head.message == "Merge side"
    for falsy in (None, ""):
        info = driver._show_commit(falsy)
        assert info.revision == falsy and info.changed_paths == head.changed_paths


def test_annotated_tag_reads_the_tagged_commit(driver, repo):
    # The tag's own message lines come first and must not count as changed paths.
    info = driver._show_commit("annotated")
    assert info.revision == "annotated" and info.message == "mv---" and info.author == "Plain Name"
    assert info.changed_paths == [DiffPath("new name.txt", "add"), DiffPath("old name.txt", "del")]


@pytest.mark.parametrize("revision, kind", [
    ("0" * 40, ScmRevisionNotFoundError),  # fatal: bad object
    ("no-such-branch", ScmCommandError),
])
def test_unknown_revisions_raise(driver, revision, kind):
    with pytest.raises(kind) as err:
        driver._show_commit(revision)
    assert revision in str(err.value)


def test_command_and_runner_keywords(make_driver, replay, tmp_path):
    runner = replay()
    driver = make_driver(dst=str(tmp_path), print_enable=True)
    driver._show_commit("v 1", interval=7)
    driver._show_commit(None)
    wc = str(tmp_path)
    base = 'git --git-dir="%s/.git" --work-tree="%s" show -m %s --name-status --no-renames' % (wc, wc, FORMAT)
    assert runner.lines == [base + ' "v 1" --', base]
    kw = runner.calls[0].kwargs
    assert kw["cwd"] == wc and kw["stdout_line_timeout"] == 7 and kw["universal_newlines"] is False
    assert kw["stdout_filepath"] is None and kw["stderr_filepath"] is None and kw["print_enable"] is True
    assert inherits_the_process_environment(kw) and runner.calls[1].kwargs["stdout_line_timeout"] == 180


def show_replayed(replay, make_driver, tmp_path, stdout, stderr=()):
    """_show_commit("r1") reading the given output."""
    replay(Reply(stdout=stdout, stderr=stderr))
    return make_driver(dst=str(tmp_path))._show_commit("r1")


HEADER = ["-AUTHOR:Al", "-EMAIL:al@x", "-TIME:1700000000", "-MESSAGE:subject-----------", ""]


@pytest.mark.parametrize("stdout, fields, paths", [
    # Nothing printed: every field None, no paths.
    ([], (None, None, None, None), []),
    # Only the last eleven hyphens are the format's; an unterminated message line is no message.
    (["-AUTHOR:x", "-MESSAGE:a-b" + "-" * 15], ("x", None, None, "a-b----"), []),
    (["-AUTHOR:x", "-MESSAGE:no hyphens"], ("x", None, None, None), []),
    # Lines before the first author line (an annotated tag's header and message) are not the commit's.
    (["M\tx", "-EMAIL:tagger@x", "-AUTHOR:a", "A\ty"], ("a", None, None, None), [DiffPath("y", "add")]),
    # A status letter without a state still ends the header; later header lines change nothing.
    (HEADER[:2] + ["T\ttype.txt", "-TIME:5", "M\tm.txt", "C100\tcopy"], ("Al", "al@x", None, None),
     [DiffPath("m.txt", "mod")]),
    # Surrounding blanks of a path go; a C-quoted path is unquoted; a malformed quote stays as printed.
    (HEADER + ["A   padded.txt  ", 'D\t"\\303\\244 \\"q\\".txt"', 'M\t"bad \\q"', "?? x", "-\t-"],
     ("Al", "al@x", 1700000000.0, "subject"),
     [DiffPath("padded.txt", "add"), DiffPath('\u00e4 "q".txt', "del"), DiffPath('"bad \\q"', "mod")]),
    # Broken UTF-8 on both sides of the committer's parenthesised part: the sides never join into one
    # character (git itself re-encodes such a name as Latin-1).
    ([os.fsdecode(b"-AUTHOR:Ann\xdd(x)\x87 Lee")],
     (os.fsdecode(b"Ann\xdd") + os.fsdecode(b"\x87 Lee"), None, None, None), []),
    # Unicode letters and blanks follow Python's \w and \s.
    (HEADER + ["\u00c4\u3000x", "M\u00a0y\u00a0"], ("Al", "al@x", 1700000000.0, "subject"),
     [DiffPath("y", "mod")]),
])
def test_parser_cases(replay, make_driver, tmp_path, stdout, fields, paths):
    info = show_replayed(replay, make_driver, tmp_path, stdout)
    assert (info.author, info.email, info.timestamp, info.message) == fields
    assert info.revision == "r1" and info.changed_paths == paths


def test_error_lines_win_over_output(replay, make_driver, tmp_path):
    with pytest.raises(ScmCommandError, match="^fatal: boom$"):
        show_replayed(replay, make_driver, tmp_path, HEADER + ["M\tx"], ["fatal: boom"])


def test_record_failure_is_logged_and_raised(dvcs, monkeypatch, replay, make_driver, tmp_path, caplog):
    class Broken(Exception):
        pass

    def log_info(**fields):
        raise Broken()

    monkeypatch.setattr(dvcs, "LogInfo", log_info)
    with caplog.at_level(logging.ERROR, logger="dvcsdriver"), pytest.raises(Broken):
        show_replayed(replay, make_driver, tmp_path, HEADER + ["M\tx"])
    (message,) = [r.getMessage() for r in caplog.records]
    assert message.startswith("get commit log cmd: git --git-dir=")
    assert message.endswith('--no-renames "r1" --, output: ' "{'revision': 'r1', 'author': 'Al', 'email': 'al@x', "
                            "'timestamp': 1700000000.0, 'message': 'subject', 'file_flag': True, "
                            "'changed_paths': [DiffPath(path='x', state='mod')]}")
