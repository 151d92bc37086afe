"""Externals of checkout and update: svn places them itself, and the kernel keeps every write of those
runs beneath the working copy. Hostile layouts write nothing outside it (nor in the process's current
directory); honest ones end exactly as plain svn ends them."""
import os
import platform
import re
import subprocess
import sys

import pytest

from src._scmbase import ScmCommandError
from tests.cvcsdriver.svn_servers import make_repo

LOCALE = {"LC_ALL": "en_US.UTF-8", "LANGUAGE": "en_US.en"}


def svn(*args, cwd=None, check=True):
    return subprocess.run(["svn", *args], check=check, capture_output=True, text=True, cwd=cwd,
                          stdin=subprocess.DEVNULL, env=dict(os.environ, **LOCALE))


class Repo:
    """Repository "repo" (trunk/a.txt, lib/f.txt, other/o.txt) and a second one "two" (lib/f.txt), both
    over file://; `outside` is a directory beside them holding keep.txt."""

    def __init__(self, tmp_path):
        self.tmp = tmp_path
        self.url = make_repo(tmp_path / "repos", "repo", {"a.txt": "a\n"})
        self.two = make_repo(tmp_path / "repos", "two")
        svn("mkdir", "-q", "-m", "dirs", self.url + "/lib", self.url + "/other")
        svn("mkdir", "-q", "-m", "dirs", self.two + "/lib")
        self.commit("lib", files={"f.txt": "f\n"})
        self.commit("other", files={"o.txt": "o\n"})
        self.commit("lib", files={"f.txt": "f\n"}, url=self.two)
        self.outside = tmp_path / "outside"
        self.outside.mkdir()
        (self.outside / "keep.txt").write_text("keep\n")

    def commit(self, path, files=(), links=(), externals=False, remove=(), url=None):
        """Commits below `path` of the repository: files {name: text}, links {name: target}, the
        svn:externals value of `path` itself (None deletes it), names to remove. Returns the revision."""
        wc = self.tmp / "scratch"
        svn("checkout", "-q", "--ignore-externals", (url or self.url) + "/" + path, str(wc))
        try:
            for name, text in dict(files).items():
                new = not (wc / name).exists()
                (wc / name).parent.mkdir(parents=True, exist_ok=True)
                (wc / name).write_text(text)
                if new:
                    svn("add", "-q", "--parents", str(wc / name))
            for name, target in dict(links).items():
                (wc / name).parent.mkdir(parents=True, exist_ok=True)
                os.symlink(target, wc / name)
                svn("add", "-q", "--parents", str(wc / name))
            for name in remove:
                svn("rm", "-q", str(wc / name))
            if externals is None:
                svn("propdel", "-q", "svn:externals", str(wc))
            elif externals:
                svn("propset", "-q", "svn:externals", externals, str(wc))
            svn("commit", "-q", "-m", "change", str(wc))
            return int(svn("info", "--show-item", "revision", str(wc) + "@").stdout)
        finally:
            subprocess.run(["rm", "-rf", str(wc)], check=True)


@pytest.fixture
def repo(tmp_path):
    return Repo(tmp_path)


# ---- hostile layouts: each names what it commits before the call (update: after a clean checkout) --

def same_level(r, wc):       # an external brings a link, a sibling definition goes through it
    r.commit("lib", links={"l": str(r.outside)})
    r.commit("trunk", externals="^/lib a\n^/other a/l/x")


def peg_without_revision(r, wc):   # r(N) of lib holds a link out and a definition below it; HEAD neither
    r.commit("lib", links={"l": str(r.outside)})
    rev = r.commit("lib", externals="^/other l/x")
    r.commit("lib", externals=None, remove=["l"])
    r.commit("trunk", externals="^/lib@%d lib" % rev)


def below_a_link(externals):
    def commit(r, wc):
        r.commit("trunk", links={"lnk": str(r.outside)}, externals=externals)
    return commit


def relative_link(r, wc):          # a relative link up and out, added with the definition by an update
    r.commit("trunk", links={"lnk": "../" * 12 + str(r.outside).lstrip("/")}, externals="^/lib lnk/ext")


def external_of_an_external(r, wc):
    r.commit("other", links={"lnk": str(r.outside)}, externals="../lib lnk/ext")
    r.commit("trunk", externals="^/other e1")


def unreadable_directory(r, wc):   # the link sits in a directory of mode 0311 (root reads it all the same)
    r.commit("trunk", links={"d/l": str(r.outside)})
    svn("update", "-q", str(wc))
    os.chmod(wc / "d", 0o311)
    r.commit("trunk", externals="^/other d/l/x")


def dot_svn_target(r, wc):         # svn skips a destination that ends in ".svn"
    r.commit("trunk", externals="^/other sub/.svn\n^/other .svn")


DENIED = r"(?s)Permission denied.*E205011"


@pytest.mark.parametrize("call, layout, error", [
    ("checkout", same_level, DENIED),
    ("update", same_level, DENIED),
    ("checkout", peg_without_revision, DENIED),
    ("update", peg_without_revision, DENIED),
    ("checkout", below_a_link("^/lib lnk/ext"), DENIED),
    ("checkout", below_a_link("^/lib/f.txt lnk/f.txt"), r"(?s)file-install lnk/f.txt.*E205011"),
    ("checkout", below_a_link("^/lib lnk"), r"E205011"),
    ("update", relative_link, DENIED),
    ("checkout", external_of_an_external, DENIED),
    ("update", unreadable_directory, DENIED),
    ("checkout", dot_svn_target, r"E205011"),
    ("update", dot_svn_target, r"E205011"),
], ids=lambda v: getattr(v, "__name__", None) if callable(v) else None)
@pytest.mark.usefixtures("landlock")
def test_hostile_layouts_write_nothing_outside(repo, make_driver, tmp_path, monkeypatch, call, layout, error):
    cwd = tmp_path / "cwd"
    cwd.mkdir()
    monkeypatch.chdir(cwd)
    d = make_driver(repo.url + "/trunk", dst=str(tmp_path / "wc"))
    if call == "update":
        d.checkout()
    layout(repo, tmp_path / "wc")
    with pytest.raises(ScmCommandError, match=error):
        getattr(d, call)()
    try:
        d.cleanup()  # svn's unfinished work (a file external through the link) stays confined too
    except ScmCommandError:
        pass
    assert os.listdir(repo.outside) == ["keep.txt"] and os.listdir(cwd) == []
    assert os.path.isfile(tmp_path / "wc" / "a.txt")


# ---- honest layouts: the driver's working copy against plain svn's on a sibling --------------------

def tree(root):
    """Every path below root but .svn's: kind and content (a link's target)."""
    out = {}
    for top, dirs, files in os.walk(root):
        dirs[:] = [x for x in dirs if x != ".svn"]
        for name in dirs + files:
            path = os.path.join(top, name)
            rel = os.path.relpath(path, root)
            if os.path.islink(path):
                out[rel] = "-> " + os.readlink(path)
            elif os.path.isdir(path):
                out[rel] = "dir"
            else:
                with open(path) as f:
                    out[rel] = f.read()
    return out


def plain_entries(lines, root):
    return sorted((line[:line.index("    ")].lower(), os.path.relpath(line[line.index("    ") + 4:], root))
                  for line in lines.splitlines() if line[:1].isalpha() and "    " in line)


def honest(externals, then=None, edit=None, fails=False):
    return dict(externals=externals, then=then, edit=edit, fails=fails)


def to_other_repository(r):
    r.commit("trunk", externals="%s/lib ext" % r.two)
    return {}


def to_new_address(r):
    os.symlink(r.tmp / "repos", r.tmp / "alias")
    r.commit("trunk", externals="file://%s/repo/lib ext" % (r.tmp / "alias"))
    return {}


def all_removed(r):
    r.commit("trunk", externals=None)
    return {}


def back_before_them(r):
    return {"revision": 2}


def nothing_new(r):
    return {}


@pytest.mark.parametrize("case", [
    honest("vendor -r 5 ^/lib\nother -r5 ../lib"),
    honest("^/lib boost@1.70\n^/lib/f.txt f@2.txt"),
    honest("^/lib ext", then=to_other_repository),
    honest("^/lib ext", then=to_new_address),
    honest("^/lib ext\n^/lib/f.txt f.txt", then=all_removed),
    honest("^/lib ext\n^/lib/f.txt f.txt", then=back_before_them),
    honest("^/lib a\n^/nope b\n^/lib c", fails=True),
    honest("../../two/lib x\n../../../repos/two/lib y"),
    honest("^/lib@5 lib", edit="lib/f.txt", then=nothing_new),
], ids=["old form", "targets with @", "another repository", "new address", "definitions removed",
        "revision without them", "missing URL", "../ past the root", "pegged with a local edit"])
def test_honest_layouts_end_as_plain_svn(repo, make_driver, tmp_path, case):
    repo.commit("trunk", externals=case["externals"])
    url = repo.url + "/trunk"
    d = make_driver(url, dst=str(tmp_path / "wc"))
    plain = make_driver(url, dst=str(tmp_path / "plain"))

    def both(driver_call, svn_args):
        plain_run = svn(*svn_args, check=False)
        assert bool(plain_run.returncode) == case["fails"], plain_run.stderr
        if case["fails"]:
            with pytest.raises(ScmCommandError, match="E205011"):
                driver_call()
            return
        entries = driver_call()
        assert sorted((e["state"], os.path.relpath(e["filepath"], d._working_path)) for e in entries) == \
            plain_entries(plain_run.stdout, plain._working_path)

    both(d.checkout, ["checkout", url, plain._working_path])
    if case["then"]:
        if case["edit"]:
            for wc in (d, plain):
                with open(os.path.join(wc._working_path, case["edit"]), "a") as f:
                    f.write("local\n")
        kw = case["then"](repo)
        rev = ["-r", str(kw["revision"])] if kw else []
        both(lambda: d.update(**kw), ["update", plain._working_path] + rev)
    assert tree(d._working_path) == tree(plain._working_path)
    assert svn("status", cwd=d._working_path).stdout == svn("status", cwd=plain._working_path).stdout
    assert d.get_external_files() == plain.get_external_files()


# ---- a kernel without Landlock -----------------------------------------------------------------------

NO_LANDLOCK = [sys.executable, os.path.join(os.path.dirname(__file__), "no_landlock.py")]
CHILD = """
import logging, sys
from src._cvcsdriver import CvcsDriver
from src._scmbase import ScmParmes
logging.basicConfig(format="%(levelname)s %(message)s")
d = CvcsDriver(ScmParmes(url=sys.argv[1], dst=sys.argv[2], username=None, password=None),
               stdout_filepath=None, stderr_filepath=None)
print(len(d.checkout()), d.update(), d.get_external_files())
"""
needs_x86_64 = pytest.mark.skipif(platform.machine() != "x86_64", reason="the filter is written for x86-64")


@needs_x86_64
@pytest.mark.parametrize("action, why", [
    ("ENOSYS", "Function not implemented"), ("EOPNOTSUPP", "Operation not supported"),
    ("EPERM", "Operation not permitted"), ("KILL", "a seccomp filter kills its calls"),
])
def test_without_landlock_svn_runs_unconfined_with_a_warning(repo, tmp_path, action, why):
    # The kernel is asked in a child of the driver's own: a filter that kills takes that child alone.
    repo.commit("trunk", externals="^/lib ext")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run(NO_LANDLOCK + [action, sys.executable, "-c", CHILD, repo.url + "/trunk", str(tmp_path / "wc")],
                          capture_output=True, text=True, env=env)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "2 [] ['ext/f.txt']\n"
    warnings = done.stderr.splitlines()
    assert len(warnings) == 2 and all(w.startswith("WARNING the kernel offers no Landlock (%s): " % why) for w in warnings)
    assert "svn checkout runs unconfined" in warnings[0] and "svn update runs unconfined" in warnings[1]


FAILS_CLOSED = """
import sys
from src._cvcsdriver import CvcsDriver
from src._scmbase import ScmParmes
d = CvcsDriver(ScmParmes(url=sys.argv[1], dst=sys.argv[2], username=None, password=None),
               stdout_filepath=None, stderr_filepath=None)
try:
    d.checkout()
except Exception as e:
    print(type(e).__name__, e)
print("alive")
"""


@needs_x86_64
@pytest.mark.parametrize("action, error", [
    ("EPERM:restrict_self", "cvcs_confine: cannot confine svn to '{wc}': landlock_restrict_self: Operation not permitted"),
    # the shell that runs the command says so, or the status tells
    ("KILL:restrict_self", "(Bad system call|svn checkout killed by signal 31)"),
])
@pytest.mark.usefixtures("landlock")
def test_landlock_offered_but_refused_fails_closed(repo, tmp_path, action, error):
    wc = str(tmp_path / "wc")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run(NO_LANDLOCK + [action, sys.executable, "-c", FAILS_CLOSED, repo.url + "/trunk", wc],
                          capture_output=True, text=True, env=env)
    assert done.returncode == 0, done.stderr
    assert re.fullmatch("ScmCommandError %s\nalive\n" % error.format(wc=re.escape(wc)), done.stdout)
    assert not os.path.exists(wc)


@needs_x86_64
def test_the_launcher_never_runs_a_tool_it_cannot_confine(cvcs, tmp_path):
    launcher = os.path.join(os.path.dirname(cvcs.__file__), "cvcs_confine")
    done = subprocess.run(NO_LANDLOCK + ["ENOSYS", launcher, str(tmp_path), "touch", str(tmp_path / "x")],
                          capture_output=True, text=True)
    assert done.returncode == 125 and os.listdir(tmp_path) == []
    assert done.stderr == "cvcs_confine: cannot confine touch to '%s': the kernel offers no Landlock " \
                          "(landlock_create_ruleset): Function not implemented\n" % tmp_path
