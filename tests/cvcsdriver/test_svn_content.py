"""ls_tree, get_file and cat_file."""
import logging
import os
import re
import shlex
import stat
import subprocess
import time

import pytest

from src._scmbase import ScmCommandError
from tests.cvcsdriver.svn_history import history_http_url, history_url, history_wc  # noqa: F401
from tests.support.destinations import (DISK_FILES, INTERFERENCES, KINDS, OTHER_OWNER, SPELLINGS, TRAILING_SLASHES,
                                        WAYS, check_call_directory_renamed, check_destination, check_fifo_reader,
                                        check_full_disk, check_interference, check_link_planted_at_target,
                                        check_spelling, check_tool_fills_disk, check_tool_output_is_private,
                                        check_trailing_slash, old_file, tree, with_dot)
from tests.support.nobody_destinations import check_destinations_as_nobody
from tests.support.replay import Reply


def test_ls_tree_entries_and_command(history_wc, history_url, recording, caplog):
    with caplog.at_level(logging.INFO):
        entries = history_wc.ls_tree()
    assert entries == [{"name": "a.txt", "type": "file"}, {"name": "my file.txt", "type": "file"},
                       {"name": "sub/", "type": "dir"}, {"name": "x@y.txt", "type": "file"}]
    assert history_wc.ls_tree("sub", revision=7) == [{"name": "c.txt", "type": "file"}]
    assert history_wc.ls_tree(history_url + "/branches", recursive=True) == [{"name": "b1/", "type": "dir"}]
    words = [shlex.split(c.line) for c in recording.calls]
    url = history_url + "/trunk"
    assert words[0] == ["svn", "list", url + "@"]
    assert words[1] == ["svn", "list", url + "/sub@", "-r", "7"]
    assert words[2] == ["svn", "list", history_url + "/branches@"]
    root_lines = [r.getMessage() for r in caplog.records if r.name == "root"]
    assert root_lines == ["Cmd: " + recording.calls[0].line]
    with pytest.raises(ScmCommandError):
        history_wc.ls_tree("no-such-dir")


def test_ls_tree_log_line_leaves_the_root_logger_unconfigured(history_wc, monkeypatch):
    root = logging.getLogger()
    monkeypatch.setattr(root, "handlers", [])
    seen = []
    monkeypatch.setattr(root, "info", lambda msg, *args: seen.append(msg % args if args else msg))
    history_wc.ls_tree("sub")
    assert root.handlers == [] and len(seen) == 1 and seen[0].startswith("Cmd: svn list ")


def test_ls_tree_log_line_hides_the_password(history_http_url, svn_httpd, make_driver, tmp_path, recording, caplog):
    driver = make_driver(history_http_url + "/trunk", dst=str(tmp_path / "none"),
                         username=svn_httpd.user, password=svn_httpd.password)
    with caplog.at_level(logging.INFO):
        assert {"name": "sub/", "type": "dir"} in driver.ls_tree()
    (line,) = [r.getMessage() for r in caplog.records if r.name == "root"]
    assert "--password ******" in line and svn_httpd.user in line
    assert svn_httpd.password not in line and svn_httpd.password not in recording.calls[0].line


def test_get_file(history_wc, history_url, tmp_path, recording):
    target = tmp_path / "out@dir" / "out@1.txt"
    target.parent.mkdir()
    history_wc.get_file("a.txt", 1, str(target))
    assert target.read_text() == "one\ntwo\nthree\nfour\n"
    history_wc.get_file("my file.txt", "3", str(target))  # overwrites
    assert target.read_text() == "blank name\nsecond line\n"
    history_wc.get_file(os.path.join(history_wc.scm_dir, "x@y.txt"), 7, str(tmp_path / "plain.txt"))
    assert (tmp_path / "plain.txt").read_text() == "at sign\n"
    words = [shlex.split(c.line) for c in recording.calls]
    url = history_url + "/trunk"
    # svn exports into a directory of the call's own beside the target; its file then replaces the target.
    assert words[0][:3] == ["svn", "export", url + "/a.txt@1"]
    assert re.fullmatch(re.escape(str(target.parent)) + r"/\.tmp-[0-9a-f]+/content@", words[0][3])
    assert words[0][4:] == ["--force", "--ignore-externals", "--non-interactive"]
    assert words[1][2] == url + "/my%20file.txt@3"
    assert words[2][2] == url + "/x%40y.txt@7"
    assert re.fullmatch(re.escape(str(tmp_path)) + r"/\.tmp-[0-9a-f]+/content", words[2][3])
    for revision, path in ((99, "a.txt"), (1, "missing.txt")):
        with pytest.raises(ScmCommandError):
            history_wc.get_file(path, revision, str(target))
        assert target.read_text() == "blank name\nsecond line\n"  # what it was to replace stays
    assert [p.name for p in target.parent.iterdir()] == ["out@1.txt"]


def test_get_file_new_file_has_the_mode_of_a_plain_create(history_wc, tmp_path):
    target = tmp_path / "out.txt"
    old = os.umask(0o027)
    try:
        history_wc.get_file("a.txt", 1, str(target))
    finally:
        os.umask(old)
    assert target.read_bytes() == b"one\ntwo\nthree\nfour\n" and stat.S_IMODE(target.stat().st_mode) == 0o640


@pytest.mark.parametrize("kind", KINDS)
def test_get_file_changes_only_the_content_of_what_to_path_names(history_wc, tmp_path, kind):
    check_destination(kind, tmp_path / "dest", b"one\ntwo\nthree\nfour\n",
                      write=lambda p: history_wc.get_file("a.txt", 1, p),
                      fail=lambda p: history_wc.get_file("missing.txt", 1, p), error=ScmCommandError)


OUTSIDE = b"SECRET-OUTSIDE\n"


@pytest.fixture(scope="module")
def blobs_url(tmp_path_factory):
    """/trunk of a repository whose r1 holds DISK_FILES and versioned symbolic links: "link" to small.txt,
    "absolute-link" to a file outside (holding OUTSIDE), "up-link" to ../../outside.txt."""
    root = tmp_path_factory.mktemp("svn_blobs")
    src = root / "src"
    src.mkdir()
    for name, content in DISK_FILES.items():
        (src / name).write_bytes(content)
    (root / "outside.txt").write_bytes(OUTSIDE)
    (src / "link").symlink_to("small.txt")
    (src / "absolute-link").symlink_to(root / "outside.txt")
    (src / "up-link").symlink_to("../../outside.txt")
    subprocess.run(["svnadmin", "create", str(root / "repo")], check=True)
    url = "file://%s/repo/trunk" % root
    subprocess.run(["svn", "import", "-q", "-m", "blobs", str(src), url], check=True)
    return url


@pytest.mark.parametrize("delay", [None, 0.3])
def test_get_file_waits_for_a_fifo_reader_no_longer_than_the_interval(history_wc, tmp_path, delay):
    check_fifo_reader(tmp_path / "dest", delay, lambda p, interval: history_wc.get_file("a.txt", 1, p, interval=interval),
                      b"one\ntwo\nthree\nfour\n", ScmCommandError)


def test_get_file_in_place_on_a_full_disk_keeps_the_old_content(blobs_url, make_driver, tmp_path):
    driver = make_driver(blobs_url)
    check_full_disk(tmp_path, lambda p, name: driver.get_file(blobs_url + "/" + name, 1, p))


def test_get_file_errors_name_to_path(history_wc, tmp_path):
    dest = tmp_path / "dest"
    dest.mkdir()
    missing = str(dest / "nodir" / "out.txt")
    with pytest.raises(FileNotFoundError) as info:
        history_wc.get_file("a.txt", 1, missing)
    assert info.value.filename == missing
    # svn's own error line names the file it exported to.
    with pytest.raises(ScmCommandError) as info:
        history_wc.get_file("sub", 7, str(dest / "out.txt"))
    assert "'%s'" % (dest / "out.txt") in str(info.value) and ".tmp-" not in str(info.value)
    assert list(dest.iterdir()) == []


# A link the repository chose would lead to_path wherever its text points: never put there, wherever
# to_path is (the file of the link's name in a directory to_path too).
@pytest.mark.parametrize("dest", ["0600 file", "missing", "directory"])
@pytest.mark.parametrize("link", ["absolute-link", "up-link"])
def test_versioned_link_is_never_put_at_to_path(blobs_url, make_driver, tmp_path, link, dest):
    into = tmp_path / "a" / "b"
    into.mkdir(parents=True)
    (tmp_path / "outside.txt").write_bytes(OUTSIDE)  # where up-link leads from into
    to_path = into if dest == "directory" else into / "out"
    if dest == "0600 file":
        old_file(to_path, 0o600)
    before = tree(tmp_path)
    with pytest.raises(ScmCommandError) as info:
        make_driver(blobs_url).get_file(blobs_url + "/" + link, 1, str(to_path))
    assert str(info.value) == "what the tool wrote for '%s' is a symbolic link" % to_path
    assert tree(tmp_path) == before


@pytest.mark.parametrize("kind", ["hard link", "fifo", "device"])
def test_versioned_link_is_not_written_in_place(blobs_url, make_driver, tmp_path, kind):
    root = tmp_path / "dest"
    if kind == "fifo":  # without a reader: refused at once, not after the interval
        root.mkdir()
        path = root / "pipe"
        os.mkfifo(path)
    else:
        path, _ = KINDS[kind](root)
    before = tree(root)
    started = time.monotonic()
    with pytest.raises(ScmCommandError) as info:
        make_driver(blobs_url).get_file(blobs_url + "/link", 1, str(path), interval=60)
    assert str(info.value) == "what the tool wrote for '%s' is a symbolic link" % path
    assert tree(root) == before and time.monotonic() - started < 30


def test_get_file_as_a_non_root_user_succeeds_or_fails_where_the_shell_would():
    check_destinations_as_nobody("svn")


class _BytesPath:
    def __fspath__(self):
        return b"out.txt"


@pytest.mark.parametrize("to_path", [None, 5, b"x", _BytesPath()])
def test_get_file_target_that_is_not_text_runs_nothing(make_driver, replay, tmp_path, monkeypatch, to_path):
    monkeypatch.chdir(tmp_path)
    runner = replay()
    driver = make_driver("")  # its repository URL would need an info run
    with pytest.raises(TypeError, match="^to_path must be a str, not "):
        driver.get_file("a.txt", 1, to_path)
    assert runner.calls == [] and list(tmp_path.iterdir()) == []


def test_get_file_takes_a_path_object(history_wc, tmp_path):
    history_wc.get_file("a.txt", 1, tmp_path / "out.txt")
    assert (tmp_path / "out.txt").read_text() == "one\ntwo\nthree\nfour\n"


def test_cat_file(history_wc, history_url, recording):
    assert history_wc.cat_file("a.txt", 1) == "one\ntwo\nthree\nfour"
    assert history_wc.cat_file(os.path.join(history_wc.scm_dir, "a.txt"), "1") == "one\ntwo\nthree\nfour"
    assert history_wc.cat_file(history_url + "/trunk/my file.txt", 3) == "blank name\nsecond line"
    assert recording.calls[0].line == recording.calls[1].line
    assert shlex.split(recording.calls[0].line) == ["svn", "cat", history_url + "/trunk/a.txt@1",
                                                     "--non-interactive"]


def test_cat_file_keeps_empty_lines(history_wc, replay):
    replay(Reply(stdout=["a", "", "", "b", ""]), Reply(stdout=[]))
    assert history_wc.cat_file("a.txt", 1) == "a\n\n\nb\n"
    assert history_wc.cat_file("a.txt", 1) == ""


@pytest.mark.parametrize("call", [
    lambda d: d.log(start_revision="--help", end_revision=1),
    lambda d: d.diff_lines("a.txt", 1, "-r5"),
    lambda d: d.diff("a.txt", end_revision="-x"),
    lambda d: d.diff_summarize(start_revision="-x"),
    lambda d: d.blame("a.txt", revision="-x"),
    lambda d: d.ls_tree(revision="-x"),
    lambda d: d.get_file("a.txt", "-x", "/tmp/never"),
    lambda d: d.cat_file("a.txt", "-x"),
])
def test_option_like_revisions_are_refused_before_any_run(make_driver, recording, call):
    from src._scmbase import ScmRevisionNotFoundError
    with pytest.raises(ScmRevisionNotFoundError, match="invalid revision: -"):
        call(make_driver("file:///nowhere/trunk"))
    assert recording.calls == []


def test_account_in_the_configured_url_stays_out_of_the_commands(history_http_url, svn_httpd, make_driver, tmp_path,
                                                                  recording):
    from urllib.parse import quote
    written = quote(svn_httpd.password, safe="")
    url = history_http_url.replace("http://", "http://%s:%s@" % (svn_httpd.user, written)) + "/trunk"
    d = make_driver(url, dst=str(tmp_path / "none"))
    assert {"name": "sub/", "type": "dir"} in d.ls_tree()
    assert d.ls_tree("sub") == [{"name": "c.txt", "type": "file"}]
    assert d.cat_file("a.txt", 1) == "one\ntwo\nthree\nfour"
    d.get_file("my file.txt", 3, str(tmp_path / "out.txt"))
    assert (tmp_path / "out.txt").read_text() == "blank name\nsecond line\n"
    for call in recording.calls:
        assert written not in call.line and svn_httpd.password not in call.line


def test_repository_paths_that_begin_with_http(make_driver, svn_repo_factory, tmp_path):
    url = svn_repo_factory(files={"http.txt": "web\n", "httpd/conf.txt": "conf\n"}) + "/trunk"
    d = make_driver(url, dst=str(tmp_path / "none"))
    assert d.cat_file("http.txt", 2) == "web"
    assert d.ls_tree("httpd") == [{"name": "conf.txt", "type": "file"}]


@pytest.mark.parametrize("kind", ["0600", "hard link"])
@pytest.mark.parametrize("interference", INTERFERENCES)
def test_get_file_takes_only_the_tools_own_file(cvcs, history_wc, tmp_path, monkeypatch, interference, kind):
    check_interference(interference, kind, tmp_path / "dest", monkeypatch, cvcs,
                       lambda p, interval: history_wc.get_file("a.txt", 1, p, interval=interval), ScmCommandError)


@pytest.mark.parametrize("kind", ["0600", "hard link"])
def test_get_file_reaches_its_directory_whatever_its_name_names(cvcs, history_wc, tmp_path, monkeypatch, kind):
    check_call_directory_renamed(kind, tmp_path / "dest", monkeypatch, cvcs,
                                 lambda p, interval: history_wc.get_file("a.txt", 1, p, interval=interval),
                                 b"one\ntwo\nthree\nfour\n")


@pytest.mark.parametrize("existing", [True, False])
def test_get_file_does_not_follow_a_link_planted_at_the_target(cvcs, history_wc, tmp_path, monkeypatch, existing):
    check_link_planted_at_target(existing, tmp_path / "dest", monkeypatch, cvcs,
                                 lambda p, interval: history_wc.get_file("a.txt", 1, p, interval=interval),
                                 ScmCommandError)


# The target as given: the file, the file spelled with "./", the directory it lies in (svn exports into it).
@pytest.mark.parametrize("spelled", [str, with_dot, lambda path: str(path.parent)],
                         ids=["file", "file with ./", "directory"])
def test_get_file_names_a_disk_svn_filled_and_leaves_none_of_its_files(blobs_url, make_driver, tmp_path, spelled):
    driver = make_driver(blobs_url)
    check_tool_fills_disk(tmp_path, lambda p, name: driver.get_file(blobs_url + "/" + name, 1, p), spelled)


def test_what_svn_writes_is_private(blobs_url, make_driver, tmp_path, monkeypatch):
    driver = make_driver(blobs_url)
    check_tool_output_is_private("svn", tmp_path, monkeypatch,
                                 lambda p: driver.get_file(blobs_url + "/small.txt", 1, p))


def test_a_repository_directory_is_not_taken_for_a_file(history_wc, tmp_path):
    dest = tmp_path / "dest"
    dest.mkdir()
    with pytest.raises(ScmCommandError) as info:
        history_wc.get_file("sub", 7, str(dest / "out.txt"))
    assert str(info.value) == "what the tool wrote for '%s' is a directory" % (dest / "out.txt")
    assert list(dest.iterdir()) == []
    # Nor into a directory, where it would be the target under its own name.
    with pytest.raises(ScmCommandError) as info:
        history_wc.get_file("sub", 7, str(dest))
    assert str(info.value) == "what the tool wrote for '%s' is a directory" % dest
    assert list(dest.iterdir()) == []


@pytest.mark.parametrize("way", WAYS)
@pytest.mark.parametrize("spelling", SPELLINGS)
def test_get_file_writes_the_file_the_shell_would_however_spelled(history_wc, tmp_path, spelling, way):
    check_spelling(spelling, way, tmp_path / "dest", os.getcwd(), lambda p: history_wc.get_file("a.txt", 1, p),
                   b"one\ntwo\nthree\nfour\n")


@pytest.mark.parametrize("case", TRAILING_SLASHES)
def test_get_file_to_a_path_ending_in_a_slash_that_names_no_directory(history_wc, tmp_path, case):
    check_trailing_slash(case, tmp_path / "dest", lambda p: history_wc.get_file("a.txt", 1, p))


@pytest.mark.parametrize("slash", ["", "/"])
def test_get_file_into_a_directory_replaces_the_file_of_that_name(history_wc, tmp_path, slash):
    out = tmp_path / "out"
    path = old_file(out / "a.txt", 0o600, OTHER_OWNER)
    owner = (path.stat().st_uid, path.stat().st_gid)
    history_wc.get_file("a.txt", 1, str(out) + slash)
    assert path.read_bytes() == b"one\ntwo\nthree\nfour\n"
    assert (stat.S_IMODE(path.stat().st_mode), path.stat().st_uid, path.stat().st_gid) == (0o600,) + owner
    history_wc.get_file("my file.txt", 3, str(out) + slash)  # under the name svn decodes from the URL
    assert (out / "my file.txt").read_text() == "blank name\nsecond line\n"
    before = tree(out)
    with pytest.raises(ScmCommandError) as info:
        history_wc.get_file("a.txt", 99, str(out) + slash)
    assert tree(out) == before and sorted(os.listdir(out)) == ["a.txt", "my file.txt"]
    assert ".tmp-" not in str(info.value)


# A directory to_path whose entry of the file's name is a directory (or a link to one), or that no plain
# name fits: svn is handed none of the caller's directories, and the call fails as the shell's
# redirection to that entry fails, before anything is written. (source, entry made in out, its kind)
DIRECTORY_ENTRIES = {
    "trunk as .": (".", None, None),
    "trunk as sub/..": ("sub/..", None, None),
    "repository directory over a directory": ("sub", "sub", "directory"),
    "trunk URL over a directory": ("TRUNK", "trunk", "directory"),
    "file over a directory": ("a.txt", "a.txt", "directory"),
    "file over a link to a directory": ("a.txt", "a.txt", "link"),
}


@pytest.mark.parametrize("case", DIRECTORY_ENTRIES)
def test_get_file_into_a_directory_never_writes_a_tree(history_wc, history_url, tmp_path, case):
    source, entry, kind = DIRECTORY_ENTRIES[case]
    out, elsewhere = tmp_path / "out", tmp_path / "elsewhere"
    old_file(out / "my file.txt", 0o600)
    old_file(elsewhere / "a.txt", 0o640)
    if kind == "directory":
        old_file(out / entry / "my file.txt", 0o644)
    elif kind == "link":
        (out / entry).symlink_to("../elsewhere")
    before = tree(tmp_path)
    with pytest.raises(IsADirectoryError) as info:
        history_wc.get_file(history_url + "/trunk" if source == "TRUNK" else source, 7, str(out))
    assert info.value.filename == str(out / entry if entry else out)
    assert tree(tmp_path) == before
