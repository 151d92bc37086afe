"""Reported files resolved natively, against the host's os.path as the plain reading uses it: links,
"..", missing files, relative names, trailing slashes and names that are not UTF-8 on disk."""
import json
import os

import pytest

from tests.buildlint import reference
from tests.buildlint.conftest import SUCCESS


@pytest.fixture
def tree(tmp_path):
    """src/ (with links inside and out of it), outside/, and cwd at build/."""
    t = tmp_path
    for d in ("src/lib/sub", "src/shared/inc", "outside/x", "build/gen", b"src/caf\xe9", "src-\u00fc/m"):
        os.makedirs(os.path.join(os.fsencode(t), os.fsencode(d)))
    for f in ("src/lib/a.c", "src/lib/sub/b.c", "src/shared/inc/h.h", "outside/x/o.c", "build/gen/g.c",
              "src-\u00fc/m/u.c"):
        (t / f).write_text("")
    os.symlink("shared/inc", t / "src" / "inc")                 # inside the tree
    os.symlink(str(t / "outside"), t / "src" / "vendor")          # out of it
    os.symlink("../lib/a.c", t / "src" / "shared" / "alias.c")   # a file link
    os.symlink("nowhere/x.c", t / "src" / "lib" / "dangling.c")
    os.symlink("loop", t / "src" / "loop")
    os.symlink(b"caf\xe9", os.path.join(os.fsencode(t), b"src", b"bytes"))
    os.symlink(str(t / "src"), t / "srclink")
    for k in range(12):                                          # enough names to list the directory
        (t / "src" / "lib" / ("n%02d.c" % k)).write_text("")
    os.chdir(t / "build")
    return t


def reported(t):
    s = str(t / "src")
    names = [s + "/lib/a.c", s + "/lib/sub/../a.c", s + "/lib/./sub/b.c", s + "//lib/sub//b.c",
             s + "/inc/h.h", s + "/vendor/x/o.c", s + "/shared/alias.c", s + "/lib/dangling.c", s + "/loop/x.c",
             s + "/lib/missing.c", s + "/lib/", s + "/lib/sub/", s + "/lib/..", s + "/bytes/z.c",
             str(t / "srclink" / "lib" / "a.c"), str(t / "src-\u00fc" / "m" / "u.c"),
             "../src/lib/a.c", "gen/g.c", "../src/inc/../lib/a.c", "missing.c", "../../x.c"]
    names += [s + "/lib/n%02d.c" % k for k in range(12)] + ["../src/lib/n%02d.c" % k for k in range(12)]
    return names


@pytest.mark.parametrize("source", ["src", "src/", "srclink", "src-\u00fc", "caf\udce9", "", "rel", "/"])
def test_reported_files_resolve_as_the_host_resolves_them(buildlint, log_printer, tree, source):
    source_dir = {"": "", "rel": "../src", "/": "/", "caf\udce9": str(tree / "src" / "caf\udce9")}.get(
        source, str(tree / source))
    log = tree / "build.log"
    lines = ["%s:%d:1: warning: w%d [-Wx]" % (name, n + 1, n) for n, name in enumerate(reported(tree))]
    log.write_text("\n".join(lines) + "\n" + SUCCESS)
    issues = buildlint.BuildLogAnalyzer().analyze_log_file(source_dir, None, str(log))
    expected, records, _ = reference.analyze(source_dir, None, str(log))
    assert issues == expected and log_printer.records == records
    assert (tree / "build.json").read_text() == json.dumps(expected, indent=1)
    if source == "caf\udce9":
        assert [i["path"] for i in issues] == ["z.c"]


def test_host_path_functions_put_in_place_are_used(buildlint, tree, monkeypatch):
    log = tree / "build.log"
    log.write_text("/elsewhere/a.c:1:2: warning: m [-Wx]\n" + SUCCESS)
    monkeypatch.setattr(os.path, "realpath", lambda p: str(tree / "src" / "lib" / "a.c"))
    issues = buildlint.BuildLogAnalyzer().analyze_log_file(str(tree / "src"), None, str(log))
    assert [i["path"] for i in issues] == ["lib/a.c"]


def test_relative_names_without_a_working_directory(buildlint, tree):
    log = tree / "build.log"
    log.write_text("%s/src/lib/a.c:1:2: warning: m [-Wx]\nrel.c:1:2: warning: m [-Wx]\n" % tree + SUCCESS)
    gone = tree / "gone"
    gone.mkdir()
    os.chdir(gone)
    gone.rmdir()
    with pytest.raises(FileNotFoundError):
        buildlint.BuildLogAnalyzer().analyze_log_file(str(tree / "src"), None, str(log))
