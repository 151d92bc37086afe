"""diff_lines, diff and diff_summarize."""
import shlex
import subprocess
import xml.etree.ElementTree as ET

import pytest

from src._scmbase import DiffInfo, DiffPath, ScmCommandError
from tests.cvcsdriver.svn_history import history_url, history_wc  # noqa: F401
from tests.cvcsdriver.svn_servers import commit_file
from tests.support.replay import Reply

INFO_URL = Reply(stdout=[])
# svn's own diff with its default options, whatever the user's configuration says.
OWN_DIFF = ["--internal-diff", "-x", "-u", "--config-option=config:miscellany:diff-ignore-content-type=no"]


def test_diff_lines_of_real_revisions(history_wc, recording):
    # r1 -> r6: "two" became "TWO", "five" was added; the property section adds nothing.
    assert history_wc.diff_lines("a.txt", 1, 6) == DiffInfo(add=[2, 5], delete=[2])
    assert history_wc.diff_lines("a.txt", end_revision=2) == DiffInfo(add=[2, 5], delete=[2])
    assert history_wc.diff_lines("a.txt", end_revision=6) == DiffInfo(add=[], delete=[])  # property only
    # A name with a blank reaches svn percent-encoded inside the repository URL.
    assert history_wc.diff_lines("my file.txt", end_revision=3) == DiffInfo(add=[2], delete=[])
    words = [shlex.split(c.line) for c in recording.calls]
    url = history_wc.scm_url
    assert words[0][2:] == ["--non-interactive"] + OWN_DIFF + ["--old=%s/a.txt@1" % url, "--new=%s/a.txt@6" % url]
    assert words[1][2:] == ["--non-interactive"] + OWN_DIFF + ["-c", "2", url + "/a.txt"]
    assert words[3][-1] == url + "/my%20file.txt"
    assert recording.calls[0].kwargs["universal_newlines"] is False
    assert recording.calls[0].kwargs["env"]["LC_ALL"] == "en_US.UTF-8"   # its error lines read as diff's


def test_diff_lines_start_alone_diffs_against_head(history_wc, recording):
    history_wc.diff_lines("a.txt", start_revision=1)
    assert shlex.split(recording.calls[0].line)[2:] == ["--non-interactive"] + OWN_DIFF + [
        "-r", "HEAD", history_wc.scm_url + "/a.txt"]


@pytest.mark.parametrize("lines, add, delete", [
    (["@@ -3,3 +3,4 @@", " a", "-b", "+x", "+y", " z"], [4, 5], [4]),
    (["Index: n.txt", "=" * 67, "--- n.txt\t(nonexistent)", "+++ n.txt\t(revision 4)",
      "@@ -0,0 +1,3 @@", "+1", "+2", "+3"], [1, 2, 3], []),
    (["@@ -1,2 +0,0 @@", "-1", "-2"], [], [1, 2]),
    (["@@ -1,2 +1,2 @@", "-a", "+b", " c", "@@ -10,2 +10,3 @@", " d", "+e", " f"], [1, 11], [1]),
    # "-- x" deleted and "++ y" added: counted lines, not file headers.
    (["@@ -1,2 +1,2 @@", "--- x", " k", "+++ y"], [2], [1]),
    # Each side's count decides: once the old side's one line is read, "--- b" is a file header again.
    (["@@ -1 +1,2 @@", "-a", "--- b", "+c", "+d"], [1, 2], [1]),
    # A count too large to be real leaves that side uncounted; the other side's count still decides.
    (["@@ -1,3777777777777777777777 +1,1 @@", "-a", "+b", "+++ c"], [1], [1]),
    # "\ No newline" moves no counter.
    (["@@ -1,2 +1,2 @@", "-a", "\\ No newline at end of file", "+b", "\\ No newline at end of file", " c"],
     [1], [1]),
    (["@@ -1 +1 @@", "-a", "+b", "", "Property changes on: my file.txt", "_" * 67, "Added: p",
      "## -0,0 +1 ##", "+v", "-w"], [1], [1]),
    # A CR ends a line of svn's diff: as a runner that cuts at line feeds alone hands them over, with
    # a line's last CR dropped or kept.
    (["@@ -1,3 +1,3 @@", " a\r-b\r+B\r c"], [2], [2]),
    (["@@ -1,3 +1,3 @@", " a", "-b\r+B\r c\r"], [2], [2]),
])
def test_hunk_walker(history_wc, replay, lines, add, delete):
    replay(Reply(stdout=lines))
    url = "https://example.invalid/r/my%20file.txt"
    assert history_wc.diff_lines(url, 1, 2) == DiffInfo(add=add, delete=delete)


@pytest.mark.parametrize("old, new", [
    ("a\rb\rc\r", "a\rB\rc\r"),        # CR ends every line
    ("a\r\nb\rc\n", "a\r\nB\rc\n"),    # CRLF, CR and LF in one file
    ("a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\n"),
])
def test_diff_lines_end_lines_where_svn_does(svn_repo_factory, make_driver, old, new):
    url = svn_repo_factory(files={"f.txt": old})
    commit_file(url, "f.txt", new)
    assert make_driver(url).diff_lines(url + "/trunk/f.txt", 2, 3) == DiffInfo(add=[2], delete=[2])


def test_diff_lines_of_a_target_at_neither_revision(history_wc):
    assert history_wc.diff_lines("no-such.txt", 1, 2) == DiffInfo(add=[], delete=[])


C_V1 = "int f()\n{\n    return  1;\n}\n"
C_V2 = "int f()\n{\n    return 1;\n    /* two */\n}\n"


@pytest.mark.parametrize("config", [
    "[helpers]\ndiff-cmd = /bin/echo\n",
    # Blanks ignored, and a function's name after each hunk header.
    "[helpers]\ndiff-extensions = -w -p\n",
    "[miscellany]\ndiff-ignore-content-type = yes\n",
])
def test_the_users_diff_settings_change_no_answer(svn_repo_factory, make_driver, tmp_path, monkeypatch, config):
    url = svn_repo_factory(files={"f.c": C_V1, "b.bin": "x\0y\n"})
    commit_file(url, "f.c", C_V2)
    commit_file(url, "b.bin", "x\0z\n")

    def answers():
        d = make_driver(url + "/trunk")
        return ([d.diff_lines(url + "/trunk/" + name, 2, 4) for name in ("f.c", "b.bin")],
                [d.diff(url + "/trunk/" + name, 2, 4) for name in ("f.c", "b.bin")],
                d.diff_summarize(url + "/trunk", 2, 4))

    def plain_svn_diff():
        return subprocess.run(["svn", "diff", "-r", "2:4", url + "/trunk"], capture_output=True, check=True).stdout

    empty, lived_in = tmp_path / "empty", tmp_path / "lived-in"
    empty.mkdir()
    (lived_in / ".subversion").mkdir(parents=True)
    (lived_in / ".subversion" / "config").write_text(config)
    monkeypatch.setenv("HOME", str(empty))
    expected, plain = answers(), plain_svn_diff()
    assert expected[0] == [DiffInfo(add=[3, 4], delete=[3]), DiffInfo(add=[], delete=[])]
    monkeypatch.setenv("HOME", str(lived_in))
    assert plain_svn_diff() != plain          # the setting changes what svn prints by default
    assert answers() == expected


def test_diff_lines_bad_hunk_header(history_wc, replay):
    replay(Reply(stdout=["@@ -x,1 +1 @@"]))
    with pytest.raises(ValueError):
        history_wc.diff_lines("https://example.invalid/r/a.txt", 1, 2)


def test_diff_text(history_wc, recording):
    text = history_wc.diff("a.txt", 1, 6)
    assert text.splitlines()[0] == "Index: a.txt"
    assert "@@ -1,4 +1,5 @@\n one\n-two\n+TWO\n three\n four\n+five" in text
    assert "Property changes" not in text and "blue" not in text and not text.endswith("\n")
    assert recording.calls[0].kwargs["env"]["LC_ALL"] == "en_US.UTF-8"
    with pytest.raises(ScmCommandError):
        history_wc.diff("no-such.txt", 1, 2)


def test_diff_text_filter(history_wc, replay):
    replay(Reply(stdout=["Index: a", "", "@@ -1 +1 @@", "-a", "\\ No newline at end of file", "+b", "",
                         "Property changes on: a", "+x"]))
    assert history_wc.diff("https://example.invalid/r/a") == "Index: a\n@@ -1 +1 @@\n-a\n+b"


def test_diff_summarize_between_revisions_and_local(history_wc, history_url, recording):
    url = history_url + "/trunk"
    assert history_wc.diff_summarize(url, 1, 7) == [
        DiffPath(url + "/old.txt", "del"), DiffPath(url + "/a.txt", "mod"),
        DiffPath(url + "/my%20file.txt", "mod"), DiffPath(url + "/sub/c.txt", "add")]
    wc = history_wc.scm_dir
    with open(wc + "/a.txt", "a") as f:
        f.write("more\n")
    with open(wc + "/new.txt", "w") as f:
        f.write("x\n")
    import subprocess
    subprocess.run(["svn", "add", "-q", wc + "/new.txt"], check=True)
    subprocess.run(["svn", "propset", "-q", "k", "v", wc + "/my file.txt"], check=True)
    assert sorted(history_wc.diff_summarize(), key=lambda d: d.path) == [
        DiffPath("a.txt", "mod"), DiffPath("my file.txt", "mod"), DiffPath("new.txt", "add")]
    assert history_wc.diff_summarize("sub", start_revision=7) == []
    words = [shlex.split(c.line) for c in recording.calls if "--summarize" in c.line]
    assert words[0][2:] == [url, "--summarize", "--xml", "--non-interactive", "-r", "1:7"]
    assert words[1][2] == wc and words[1][-1] == "--non-interactive"
    assert words[2][2] == wc + "/sub" and words[2][-2:] == ["--revision", "7"]


@pytest.mark.parametrize("xml, expected", [
    ('<diff><paths><path kind="file" item="none" props="modified">p</path>'
     '<path kind="file" item="none" props="none">q</path>'
     '<path kind="dir" item="added" props="none">d</path>'
     '<path item="added">nokind</path>'
     '<path kind="file" item="replaced">r</path>'
     '<path kind="file" item="deleted">/elsewhere/x</path></paths>'
     '<other><path kind="file" item="added">o</path></other></diff>',
     [DiffPath("p", "mod"), DiffPath("/elsewhere/x", "del")]),
    ('<summary><paths><path kind="file" item="added">a</path></paths></summary>', []),
    ('<?xml version="1.0"?>\n<diff>\n<paths>\n</paths>\n</diff>', []),
    ('<diff><paths><path kind="file" item="added">a&amp;b&#x20;c<x/>tail</path></paths></diff>',
     [DiffPath("a&b c", "add")]),
])
def test_diff_summary_xml(history_wc, replay, xml, expected):
    replay(Reply(stdout=xml.split("\n")))
    assert history_wc.diff_summarize("https://example.invalid/r") == expected


@pytest.mark.parametrize("xml", ["", "<diff><paths>", "<diff></dif>", "not xml"])
def test_diff_summary_invalid_xml(history_wc, replay, xml):
    replay(Reply(stdout=[xml]))
    with pytest.raises(ET.ParseError) as got:
        history_wc.diff_summarize("https://example.invalid/r")
    with pytest.raises(ET.ParseError) as want:
        ET.fromstring(xml)
    assert str(got.value) == str(want.value)
    assert got.value.code == want.value.code and got.value.position == want.value.position


def test_diff_summary_refuses_doctype(history_wc, replay):
    replay(Reply(stdout=['<!DOCTYPE diff [<!ENTITY e SYSTEM "file:///etc/passwd">]>',
                         '<diff><paths><path kind="file" item="added">&e;</path></paths></diff>']))
    with pytest.raises(ET.ParseError):
        history_wc.diff_summarize("https://example.invalid/r")


def test_diff_summary_revision_tokens(history_wc, replay):
    doc = Reply(stdout=["<diff><paths/></diff>"])
    runner = replay(doc, doc, doc)
    history_wc.diff_summarize("https://example.invalid/r", end_revision=5, rename=True, include_externals=True)
    history_wc.diff_summarize("https://example.invalid/r", start_revision=4)
    history_wc.diff_summarize("https://example.invalid/r", 4, "HEAD")
    words = [shlex.split(c.line) for c in runner.calls]
    assert words[0][-1] == "--non-interactive"
    assert words[1][-2:] == ["--revision", "4"] and words[2][-2:] == ["-r", "4:HEAD"]


def test_diff_of_name_with_at(history_wc):
    # svn reads a peg revision after an "@" of a URL, "%40" too: "-c" and "-r HEAD" need an empty peg.
    assert history_wc.diff_lines("x@y.txt", end_revision=1) == DiffInfo(add=[1], delete=[])
    assert "+at sign" in history_wc.diff("x@y.txt", end_revision=1)
    assert history_wc.diff("x@y.txt", start_revision=1) == ""
    assert history_wc.diff_lines("x@y.txt", 1, 7) == DiffInfo(add=[], delete=[])


def test_summary_of_a_working_copy_path_holding_at_names_that_path(svn_repo_factory, make_driver):
    from tests.cvcsdriver.svn_servers import commit_file
    url = svn_repo_factory(files={"data": "a\n", "data@2": "b\n"})
    commit_file(url, "data", "changed\n")                      # r3 changes "data" only
    d = make_driver(url + "/trunk")
    d.checkout()
    assert d.diff_summarize("data@2", 2, 3) == [] and d.diff_summarize("data@2", start_revision=2) == []
    assert d.diff_summarize("data", 2, 3) == [DiffPath("data", "mod")]
    with open(d.scm_dir + "/data@2", "a") as f:
        f.write("local\n")
    # Against the base svn takes a working-copy name as it stands (and refuses a peg on it).
    assert d.diff_summarize("data@2") == [DiffPath("data@2", "mod")]
    assert d.diff_summarize("data@2", start_revision=3) == [DiffPath("data@2", "mod")]


def test_url_holding_at_in_summary_and_blame(history_wc, history_url, recording):
    url = history_url + "/trunk/x@y.txt"
    assert history_wc.diff_summarize(url, 1, 7) == []
    assert [b.revision for b in history_wc.blame(history_url + "/trunk/x%40y.txt")] == [1]
    words = [shlex.split(c.line) for c in recording.calls]
    assert words[0][2] == url + "@" and words[1][2] == history_url + "/trunk/x%40y.txt@"
