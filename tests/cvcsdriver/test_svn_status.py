"""_base_status, get_uncommit_files, clean, is_source_dir, remove, get_file_list, get_external_files,
check_versioned_file."""
import logging
import os
import pathlib
import re
import shlex
import subprocess

import pytest

from src._scmbase import DiffPath, ScmCommandError, ScmPathNotExistError
from tests.cvcsdriver.svn_history import build_history_repo, history_url, history_wc  # noqa: F401
from tests.support.replay import Reply


@pytest.fixture
def ext_wc(make_driver, tmp_path):
    """A driver on a working copy of /trunk of a repository of this test whose trunk carries the
    committed external "ext" (/branches/b1) and which has an unversioned tree in it."""
    return make_driver(*checkout_with_external(tmp_path, tmp_path / "wc"))


def checkout_with_external(tmp_path, wc):
    """(trunk URL, wc): a working copy of /trunk of a new history repository whose trunk carries the
    committed external "ext" (/branches/b1)."""
    url = "file://" + str(build_history_repo(tmp_path))
    subprocess.run(["svn", "checkout", "-q", url + "/trunk", str(wc)], check=True)
    subprocess.run(["svn", "propset", "-q", "svn:externals", "^/branches/b1 ext", str(wc)], check=True)
    subprocess.run(["svn", "commit", "-q", "-m", "external", str(wc)], check=True)
    subprocess.run(["svn", "update", "-q", str(wc)], check=True)
    return url + "/trunk", str(wc)


STATUS_LINES = [
    ("?       build", DiffPath("build", "unversioned")),
    ("?       my notes.txt", DiffPath("my notes.txt", "unversioned")),
    ("M       a.txt", DiffPath("a.txt", "mod")),
    (" M      lib/a.txt", DiffPath("lib/a.txt", "mod")),
    (" C      lib/p.txt", DiffPath("lib/p.txt", "conflict")),
    ("C       lib/t.txt", DiffPath("lib/t.txt", "conflict")),
    ("      C lib/b.txt", DiffPath("lib/b.txt", "conflict")),
    ("R     C lib/c.txt", DiffPath("lib/c.txt", "conflict")),
    ("R       lib/d.txt", None),
    ("A     C lib/e.txt", DiffPath("lib/e.txt", "add")),
    ("D       gone.txt", DiffPath("gone.txt", "del")),
    ("!     C lost.txt", DiffPath("lost.txt", "missing")),
    ("X       ext", DiffPath("ext", "external")),
    ("    X   lib/f.txt", DiffPath("lib/f.txt", "external")),
    ("      >   local file edit, incoming file delete or move upon update", None),
    ("Performing status on external item at 'ext':", None),
    ("", None),
    ("Summary of conflicts:", None),
    # Undecodable bytes (lone surrogates) are no white space, also where their byte is Unicode's NBSP or NEL.
    ("\udc85A      x", None),
    ("\udca0?      y", None),
    ("?       \udcc0\udc80 z", DiffPath("\udcc0\udc80 z", "unversioned")),
]


def test_status_columns(history_wc, replay):
    runner = replay(Reply(stdout=[line for line, _ in STATUS_LINES]), Reply(stdout=["X       ext", "M       a.txt"]))
    assert history_wc._base_status() == [e for _, e in STATUS_LINES if e]
    assert history_wc.get_uncommit_files() == [DiffPath("a.txt", "mod")]
    call = runner.calls[0]
    assert call.cmd == ["svn", "status"] and call.kwargs["cwd"] == history_wc.scm_dir


def test_status_columns_of_real_svn(make_driver, tmp_path):
    # Conflicts of three kinds, replaced, added with a tree conflict, externals of both kinds.
    def svn(*args):
        subprocess.run(["svn", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    repo = tmp_path / "repo"
    subprocess.run(["svnadmin", "create", str(repo)], check=True)
    url = "file://%s" % repo
    svn("mkdir", "-q", "-m", "trunk", url + "/trunk")
    mine, theirs = tmp_path / "mine", tmp_path / "theirs"
    svn("checkout", "-q", url + "/trunk", str(theirs))
    for name in ["a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "r.txt", "p q.txt"]:
        (theirs / name).write_text(name + "\n")
    svn("add", "-q", *[str(p) for p in theirs.iterdir() if p.name != ".svn"])
    svn("commit", "-q", "-m", "files", str(theirs))
    svn("checkout", "-q", url + "/trunk", str(mine))
    with open(theirs / "a.txt", "a") as f:
        f.write("theirs\n")
    svn("propset", "-q", "p", "theirs", str(theirs / "b.txt"))
    svn("rm", "-q", str(theirs / "c.txt"))
    svn("commit", "-q", "-m", "theirs", str(theirs))
    with open(mine / "a.txt", "a") as f:
        f.write("mine\n")
    svn("propset", "-q", "p", "mine", str(mine / "b.txt"))
    with open(mine / "c.txt", "a") as f:
        f.write("mine\n")
    svn("update", "-q", "--accept", "postpone", str(mine))
    svn("rm", "-q", str(mine / "d.txt"))
    (mine / "r.txt").unlink()
    svn("rm", "-q", str(mine / "r.txt"))
    (mine / "r.txt").write_text("again\n")
    svn("add", "-q", str(mine / "r.txt"))
    with open(mine / "p q.txt", "a") as f:
        f.write("x\n")
    svn("propset", "-q", "svn:externals", "^/trunk/e.txt fext.txt\n^/trunk dext", str(mine))
    svn("update", "-q", str(mine))
    (mine / "e.txt").unlink()
    d = make_driver(url + "/trunk", dst=str(mine))
    got = {e.path: e.state for e in d._base_status()}
    # "A  +  C c.txt" (added, tree conflict) is "add"; "R       r.txt" (replaced) is left out.
    assert got == {".": "mod", "a.txt": "conflict", "b.txt": "conflict", "c.txt": "add", "d.txt": "del",
                   "e.txt": "missing", "p q.txt": "mod", "dext": "external", "fext.txt": "external",
                   **{p: "unversioned" for p in got if p.startswith(("a.txt.", "b.txt."))}}
    assert len(got) == 13  # three conflict files of a.txt, one of b.txt
    assert [e.path for e in d.get_uncommit_files() if e.state == "external"] == []


def test_status_options_and_absolute_paths(history_wc, recording):
    wc = history_wc.scm_dir
    open(os.path.join(wc, "new.txt"), "w").close()
    with open(os.path.join(wc, "a.txt"), "a") as f:
        f.write("x\n")
    assert history_wc._base_status(unversioned=False) == [DiffPath("a.txt", "mod")]
    assert history_wc._base_status(unversioned=None) == [DiffPath("a.txt", "mod"), DiffPath("new.txt", "unversioned")]
    assert history_wc._base_status(wc) == [DiffPath("a.txt", "mod"), DiffPath("new.txt", "unversioned")]
    assert history_wc._base_status(os.path.join(wc, "x@y.txt")) == []
    words = [shlex.split(c.line) for c in recording.calls]
    assert words[0] == ["svn", "status", "-q"] and words[1] == ["svn", "status"]
    assert words[3][-1] == os.path.join(wc, "x@y.txt") + "@"


def test_clean_removes_unversioned_keeps_external_and_changes(ext_wc, tmp_path):
    wc = ext_wc.scm_dir
    os.makedirs(os.path.join(wc, "build", "deep"))
    open(os.path.join(wc, "build", "deep", "o.o"), "w").close()
    open(os.path.join(wc, "sub", "tmp.txt"), "w").close()
    open(os.path.join(wc, "ext", "inside-external.tmp"), "w").close()
    with open(os.path.join(wc, "a.txt"), "a") as f:
        f.write("kept\n")
    outside = tmp_path / "outside"
    outside.mkdir()
    (outside / "precious").write_text("x")
    os.symlink(str(outside), os.path.join(wc, "link-out"))
    ext_wc.clean()
    assert not os.path.exists(os.path.join(wc, "build"))
    assert not os.path.exists(os.path.join(wc, "sub", "tmp.txt"))
    assert not os.path.lexists(os.path.join(wc, "link-out"))
    assert (outside / "precious").exists()  # the link went, not what it points to
    assert os.path.exists(os.path.join(wc, "ext", "a.txt"))
    # The external stays; what is unversioned inside it is listed by status and goes too.
    assert not os.path.exists(os.path.join(wc, "ext", "inside-external.tmp"))
    assert ext_wc.get_uncommit_files() == [DiffPath("a.txt", "mod")]


def status_xml(*entries):
    """The lines of an "svn status --xml" listing of (path, item) entries."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<status>", '<target path=".">']
    for path, item in entries:
        lines += ['<entry path="%s">' % path, '<wc-status item="%s" props="none">' % item, "</wc-status>", "</entry>"]
    return lines + ["</target>", "</status>"]


# The directory spelt relative, or through a link outside the working copy that leads into it.
@pytest.mark.parametrize("outside_link", [False, True], ids=["sub", "into-sub"])
def test_clean_of_subpath_and_entries_outside(history_wc, replay, tmp_path, outside_link):
    wc = history_wc.scm_dir
    open(os.path.join(wc, "sub", "tmp.o"), "w").close()
    victim = tmp_path / "victim.txt"
    victim.write_text("keep me")
    os.symlink(".", os.path.join(wc, "sub", "lnk"))
    os.symlink(os.path.join(wc, "sub"), str(tmp_path / "into"))
    path = str(tmp_path / "into") if outside_link else "sub"
    # An entry naming a path outside the working copy, or one behind a link in the working copy, is
    # never deleted; only unversioned ones go.
    runner = replay(Reply(), Reply(stdout=status_xml((path + "/tmp.o", "unversioned"), ("../victim.txt", "unversioned"),
                                                     (path + "/lnk/c.txt", "unversioned"), (path + "/c.txt", "modified"))))
    history_wc.clean(path)
    assert not os.path.exists(os.path.join(wc, "sub", "tmp.o"))
    assert victim.exists() and os.path.exists(os.path.join(wc, "sub", "c.txt"))
    assert [c.cmd[c.cmd.index("svn"):] for c in runner.calls] == [
        ["svn", "cleanup", '"%s"' % path], ["svn", "status", "--xml", '"%s"' % path]]


def test_clean_of_a_listing_that_declares_a_doctype_deletes_nothing(history_wc, replay):
    # A document type before a fault further on (a listing the fuzzer made): refused where it is met.
    wc = history_wc.scm_dir
    open(os.path.join(wc, "sub", "tmp.o"), "w").close()
    listing = ['<?:ml version="1.0"?>', '<!DOCTYPE status [<!ENTITY e "x">]>', '<status><target path="."evision="-1"']
    replay(Reply(), Reply(stdout=listing + status_xml(("sub/tmp.o", "unversioned"))[1:]))
    with pytest.raises(ScmCommandError, match="cannot be read whole: DOCTYPE is not allowed: line 2"):
        history_wc.clean("sub")
    assert os.path.exists(os.path.join(wc, "sub", "tmp.o"))


VERSIONED = {"a.c": "a\n", "victim.c": "v\n", "cr": "c\n", "sub/b.c": "b\nmine\n"}


@pytest.fixture
def odd_wc(make_driver, tmp_path):
    """A driver on a working copy of a trunk holding VERSIONED, sub/b.c with an uncommitted edit."""
    repo = tmp_path / "repo"
    subprocess.run(["svnadmin", "create", str(repo)], check=True)
    url = "file://%s/trunk" % repo
    subprocess.run(["svn", "mkdir", "-q", "-m", "trunk", url], check=True)
    wc = tmp_path / "wc"
    subprocess.run(["svn", "checkout", "-q", url, str(wc)], check=True)
    os.mkdir(wc / "sub")
    for name, content in VERSIONED.items():
        (wc / name).write_text(content.replace("mine\n", ""))
    subprocess.run(["svn", "add", "-q", "--depth=empty", "sub", *VERSIONED.keys()], cwd=wc, check=True)
    subprocess.run(["svn", "commit", "-q", "-m", "files"], cwd=wc, check=True)
    (wc / "sub" / "b.c").write_text(VERSIONED["sub/b.c"])
    return make_driver(url, dst=str(wc))


def versioned_contents(wc):
    return {name: (wc / name).read_text() for name in VERSIONED}


# Unversioned names that the text listing would split into a versioned entry's line.
@pytest.mark.parametrize("name", ["victim.c\nrest", ".\n?       sub", ".\n?       victim.c", "cr\r"])
def test_clean_deletes_odd_unversioned_names_whole(odd_wc, name):
    wc = pathlib.Path(odd_wc.scm_dir)
    (wc / name).write_text("junk")
    (wc / "junk.txt").write_text("junk")
    odd_wc.clean()
    assert sorted(os.listdir(wc)) == [".svn", "a.c", "cr", "sub", "victim.c"]
    assert versioned_contents(wc) == VERSIONED


def test_clean_of_an_unreadable_listing_deletes_nothing(odd_wc):
    # svn writes other control characters raw: the listing is no XML, and nothing is guessed.
    wc = pathlib.Path(odd_wc.scm_dir)
    (wc / "ctl\x01x").write_text("junk")
    (wc / "junk.txt").write_text("junk")
    with pytest.raises(ScmCommandError, match="svn status of %s cannot be read whole" % re.escape(str(wc))):
        odd_wc.clean()
    assert (wc / "ctl\x01x").exists() and (wc / "junk.txt").exists()
    assert versioned_contents(wc) == VERSIONED


def test_clean_and_cleanup_refuse_a_path_outside_the_working_copy(odd_wc, make_driver, recording, tmp_path):
    wc = pathlib.Path(odd_wc.scm_dir)
    other = tmp_path / "other"
    subprocess.run(["svn", "checkout", "-q", odd_wc.parmes_dict["url"], str(other)], check=True)
    (other / "mine.o").write_text("keep")
    (wc / "junk.txt").write_text("junk")
    os.symlink(str(other), str(wc / "link-out"))
    # Inside as the kernel reads it (<wc>/other), the sibling working copy as svn reads it.
    (wc / "sub" / "deeper").mkdir()
    os.symlink("sub/deeper", str(wc / "lnk"))
    wc_db = other / ".svn" / "wc.db"
    before = (wc_db.read_bytes(), wc_db.stat().st_mtime_ns)
    for method in (odd_wc.clean, odd_wc.cleanup):
        for path in ["../other", str(other), "link-out", "link-out/.", "sub/../../other", "lnk/../../other",
                     "file://" + str(other)]:
            with pytest.raises(ScmCommandError, match="path outside the working copy: %s$" % re.escape(path)):
                method(path=path)
    with pytest.raises(ScmPathNotExistError):  # no working copy: the current directory is not cleaned
        make_driver(odd_wc.parmes_dict["url"], dst=None).clean()
    assert recording.calls == []
    assert (wc_db.read_bytes(), wc_db.stat().st_mtime_ns) == before
    assert (other / "mine.o").exists() and (wc / "junk.txt").exists()
    odd_wc.cleanup(path="lnk/..")  # the working copy itself in both readings
    odd_wc.clean(path=str(wc))  # the working copy itself, absolute
    assert not (wc / "junk.txt").exists() and not os.path.lexists(wc / "link-out")
    assert (wc_db.read_bytes(), wc_db.stat().st_mtime_ns) == before


@pytest.fixture
def linked_wc(tmp_path):
    """(url, real, link): a working copy at <tmp>/real/wc, also reached as <tmp>/lnk/wc (lnk -> real),
    its sub as <tmp>/into (a link outside it), of a trunk holding VERSIONED, with unversioned files and
    directories at its root and in sub, and an ignored file."""
    repo = tmp_path / "repo"
    subprocess.run(["svnadmin", "create", str(repo)], check=True)
    url = "file://%s/trunk" % repo
    subprocess.run(["svn", "mkdir", "-q", "-m", "trunk", url], check=True)
    (tmp_path / "real").mkdir()
    os.symlink("real", str(tmp_path / "lnk"))
    os.symlink("real/wc/sub", str(tmp_path / "into"))
    wc = tmp_path / "real" / "wc"
    subprocess.run(["svn", "checkout", "-q", url, str(wc)], check=True)
    os.mkdir(wc / "sub")
    for name, content in VERSIONED.items():
        (wc / name).write_text(content)
    subprocess.run(["svn", "add", "-q", "--depth=empty", "sub", *VERSIONED.keys()], cwd=wc, check=True)
    for junk in ["u.txt", "ubuild/deep/x.txt", "sub/v.txt", "sub/vbuild/y.txt", "sub/kept.o"]:
        (wc / junk).parent.mkdir(parents=True, exist_ok=True)
        (wc / junk).write_text("junk")
    return url, str(wc), str(tmp_path / "lnk" / "wc")


def tree(top):
    """Every path below `top` but the administrative area, relative to it."""
    out = set()
    for dirpath, dirnames, filenames in os.walk(top):
        dirnames[:] = [d for d in dirnames if d != ".svn"]
        out.update(os.path.relpath(os.path.join(dirpath, n), top) for n in dirnames + filenames)
    return out


def into(real):
    return os.path.join(os.path.dirname(os.path.dirname(real)), "into")


# The working copy as the driver knows it, and `path` spelt through the link, by its real path, relative
# or through a link outside it into sub: the root and a directory below it. Below that outside link
# plain svn's cleanup fails (no working copy there), and so does clean, deleting nothing.
@pytest.mark.parametrize("through_link", [False, True], ids=["real", "linked"])
@pytest.mark.parametrize("spelling", [
    lambda real, link: None,
    lambda real, link: link, lambda real, link: link + "/sub",
    lambda real, link: real, lambda real, link: real + "/sub",
    lambda real, link: ".", lambda real, link: "sub",
    lambda real, link: "../../lnk/wc/sub", lambda real, link: link + "//./sub/",
    lambda real, link: into(real), lambda real, link: "../../into", lambda real, link: into(real) + "/vbuild",
], ids=["none", "link-root", "link-sub", "real-root", "real-sub", "rel-root", "rel-sub", "rel-via-link", "untidy",
        "into-sub", "rel-into-sub", "into-below"])
def test_clean_deletes_what_svn_status_lists_however_the_paths_are_spelt(linked_wc, make_driver, caplog,
                                                                          through_link, spelling):
    url, real, link = linked_wc
    working = link if through_link else real
    path = spelling(real, link)
    before = tree(real)
    # What plain svn cleanup and status do with the same path, in the same working directory.
    plain = ["svn", "cleanup"] + ([] if path is None else [path])
    if subprocess.run(plain, cwd=working, capture_output=True).returncode:
        with pytest.raises(ScmCommandError):
            make_driver(url, dst=working).clean(path=path)
        assert tree(real) == before
        return
    listed = subprocess.run(["svn", "status"] + ([] if path is None else [path]), cwd=working, check=True,
                            capture_output=True, text=True).stdout.splitlines()
    doomed = {os.path.relpath(os.path.realpath(os.path.join(real, line[8:])), real)
              for line in listed if line.startswith("?")}
    assert doomed and "sub/kept.o" not in doomed
    with caplog.at_level(logging.WARNING, logger="cvcsdriver"):
        make_driver(url, dst=working).clean(path=path)
    assert [r.getMessage() for r in caplog.records if "runs unconfined" not in r.getMessage()] == []
    assert tree(real) == {p for p in before if not any(p == d or p.startswith(d + "/") for d in doomed)}
    assert versioned_contents(pathlib.Path(real)) == VERSIONED


def test_clean_of_a_path_through_a_link_and_dotdot_is_the_path_svn_reads(odd_wc):
    # svn reads "zlnk/.." as the root and names its entries "zlnk/../<name>": the root's go, never
    # their namesakes beside the link's target.
    wc = pathlib.Path(odd_wc.scm_dir)
    (wc / "sub" / "deeper").mkdir()
    os.symlink("sub/deeper", str(wc / "zlnk"))
    (wc / "b.c").write_text("junk")
    odd_wc.clean(path="zlnk/..")
    assert sorted(os.listdir(wc)) == [".svn", "a.c", "cr", "sub", "victim.c"]
    assert os.listdir(wc / "sub") == ["b.c"]
    assert versioned_contents(wc) == VERSIONED


def test_is_source_dir_and_remove(history_wc, make_driver, tmp_path):
    assert history_wc.is_source_dir() is True
    assert make_driver("file:///x", dst=str(tmp_path / "nowhere")).is_source_dir() is False
    plain = tmp_path / "plain"
    plain.mkdir()
    assert make_driver("file:///x", dst=str(plain)).is_source_dir() is False
    history_wc.remove()
    assert not os.path.exists(history_wc.scm_dir)


def test_get_file_list(history_wc, history_url, recording):
    assert sorted(history_wc.get_file_list()) == ["a.txt", "my file.txt", "sub/c.txt", "x@y.txt"]
    assert history_wc.get_file_list("sub") == ["c.txt"]
    assert history_wc.get_file_list("x@y.txt") == ["x@y.txt"]
    assert history_wc.get_file_list(include_externals=True) == history_wc.get_file_list()
    assert sorted(history_wc.get_file_list(history_url + "/trunk2")) == ["x.txt"]
    words = [shlex.split(c.line) for c in recording.calls]
    assert words[0][:4] == ["svn", "list", "-R", "--non-interactive"]
    assert words[2][-1] == os.path.join(history_wc.scm_dir, "x@y.txt") + "@"
    with pytest.raises(ScmCommandError):
        history_wc.get_file_list("no-such-dir")


def test_get_external_files(ext_wc, recording):
    wc = ext_wc.scm_dir
    os.makedirs(os.path.join(wc, "ext", ".svn_old"))
    open(os.path.join(wc, "ext", ".svn_old", "kept.txt"), "w").close()
    open(os.path.join(wc, "ext", "unversioned.txt"), "w").close()
    files = ext_wc.get_external_files(interval=33)
    assert sorted(files) == ["ext/.svn_old/kept.txt", "ext/a.txt", "ext/my file.txt", "ext/old.txt",
                             "ext/unversioned.txt", "ext/x@y.txt"]
    assert recording.calls[0].kwargs["stdout_line_timeout"] == 33


def test_get_external_files_below_a_directory_named_svn(make_driver, tmp_path):
    # Only administrative trees below the externals are left out, not a working copy that lies below
    # some directory called ".svn".
    d = make_driver(*checkout_with_external(tmp_path, tmp_path / ".svn" / "w c"))
    assert sorted(d.get_external_files()) == ["ext/a.txt", "ext/my file.txt", "ext/old.txt", "ext/x@y.txt"]


def test_check_versioned_file(ext_wc, recording, caplog):
    assert ext_wc.check_versioned_file(None) is False
    assert recording.calls == []
    assert ext_wc.check_versioned_file("a.txt") is True
    assert ext_wc.check_versioned_file("ext/a.txt") is False  # inside an external
    assert ext_wc.check_versioned_file("ext/a.txt", include_externals=True) is True
    assert ext_wc.check_versioned_file("ext/a.txt", include_externals=None) is True
    runs = len(recording.calls)
    assert ext_wc.check_versioned_file("ext/a.txt", external_files=["ext/a.txt"]) is False
    assert len(recording.calls) == runs  # a given list: no status run, no info run
    assert ext_wc.check_versioned_file(os.path.join(ext_wc.scm_dir, "a.txt"), external_files=[]) is True
    with caplog.at_level(logging.ERROR, logger="cvcsdriver"):
        assert ext_wc.check_versioned_file("unknown.txt", external_files=[]) is False
    assert caplog.records[-1].getMessage().startswith("[check versioned file] ScmCommandError: ")


def test_at_sign_targets_of_info_and_cleanup(history_wc, recording):
    assert history_wc.check_versioned_file("x@y.txt", external_files=[]) is True
    assert history_wc.info_by_path("x@y.txt").url.endswith("/trunk/x@y.txt")
    os.mkdir(os.path.join(history_wc.scm_dir, "d@x"))
    subprocess.run(["svn", "add", "-q", os.path.join(history_wc.scm_dir, "d@x") + "@"], check=True)
    history_wc.cleanup("d@x")
    words = [shlex.split(c.line) for c in recording.calls]
    assert words[0][2] == os.path.join(history_wc.scm_dir, "x@y.txt") + "@"
    assert words[2][words[2].index("svn"):] == ["svn", "cleanup", "d@x@"]
