"""Externals placed by checkout and update: never where a versioned link leads, at any depth; the
ordinary ones as svn places them."""
import os
import subprocess

import pytest

from src._scmbase import ScmCommandError
from tests.cvcsdriver.svn_servers import make_repo


def svn(*args):
    subprocess.run(["svn", *args], check=True, capture_output=True, stdin=subprocess.DEVNULL)


def commit_to(url, tmp_path, link=None, externals=None, files=(), link_name="lnk"):
    """Commits to `url` (a directory of a repository) a link "lnk" to `link`, an svn:externals value on
    the directory and files, through a scratch working copy."""
    wc = tmp_path / ("scratch%d" % len(list(tmp_path.glob("scratch*"))))
    svn("checkout", "-q", url, str(wc))
    for name in files:
        (wc / name).write_text(name + "\n")
        svn("add", "-q", str(wc / name))
    if link is not None:
        os.symlink(link, wc / link_name)
        svn("add", "-q", str(wc / link_name))
    if externals is not None:
        svn("propset", "-q", "svn:externals", externals, str(wc))
    svn("commit", "-q", "-m", "change", str(wc))


@pytest.fixture
def repo(tmp_path):
    """(file:// URL of a repository with /trunk and /lib holding f.txt, an outside directory holding
    one file)."""
    url = make_repo(tmp_path / "repos", "repo", {"a.txt": "a\n"})
    svn("mkdir", "-q", "-m", "lib", url + "/lib")
    commit_to(url + "/lib", tmp_path, files=["f.txt"])
    outside = tmp_path / "outside"
    outside.mkdir()
    (outside / "keep.txt").write_text("keep\n")
    return url, outside


def assert_refused(call, outside, name):
    with pytest.raises(ScmCommandError, match="below the symbolic link '.*/%s'" % name):
        call()
    assert os.listdir(outside) == ["keep.txt"]


@pytest.mark.parametrize("externals", ["^/lib lnk/ext", "^/lib/f.txt lnk/f.txt", "^/lib lnk"])
def test_checkout_refuses_an_external_below_a_link(repo, make_driver, tmp_path, externals):
    url, outside = repo
    commit_to(url + "/trunk", tmp_path, link=str(outside), externals=externals)
    d = make_driver(url + "/trunk")
    assert_refused(d.checkout, outside, "lnk")


def test_a_line_is_read_in_the_form_svn_reads_it(repo, make_driver, tmp_path):
    url, outside = repo
    # "target URL": the target is "^/lib", below the link "^", though "^/lib" reads like a URL.
    commit_to(url + "/trunk", tmp_path, link=str(outside), externals="^/lib %s/lib" % url, link_name="^")
    d = make_driver(url + "/trunk")
    with pytest.raises(ScmCommandError):
        d.checkout()
    assert os.listdir(outside) == ["keep.txt"]


def test_update_to_a_revision_that_adds_them_is_refused(repo, make_driver, tmp_path):
    url, outside = repo
    d = make_driver(url + "/trunk")
    d.checkout()
    commit_to(url + "/trunk", tmp_path, link="../" * 8 + str(outside).lstrip("/"), externals="^/lib lnk/ext")
    assert_refused(d.update, outside, "lnk")


def test_an_external_of_an_external_below_a_link_is_refused(repo, make_driver, tmp_path):
    url, outside = repo
    svn("mkdir", "-q", "-m", "lib2", url + "/lib2")
    commit_to(url + "/lib2", tmp_path, link=str(outside), externals="../lib lnk/ext")
    commit_to(url + "/trunk", tmp_path, externals="^/lib2 e1")
    d = make_driver(url + "/trunk")
    assert_refused(d.checkout, outside, "e1/lnk")


def test_externals_inside_are_placed_as_svn_places_them(repo, make_driver, tmp_path):
    url, _ = repo
    svn("mkdir", "-q", "-m", "lib2", url + "/lib2")
    commit_to(url + "/lib2", tmp_path, files=["g.txt"], externals="../lib inner")
    commit_to(url + "/trunk", tmp_path, externals="^/lib ext\n-r6 %s/lib2 'e 2'\n^/lib/f.txt fext.txt" % url)
    plain = tmp_path / "plain"
    lines = subprocess.run(["svn", "checkout", url + "/trunk", str(plain)], check=True, capture_output=True,
                           text=True).stdout.splitlines()
    d = make_driver(url + "/trunk")
    entries = d.checkout()
    wc = d._working_path
    assert sorted((e["state"], e["filepath"][len(wc) + 1:]) for e in entries) == sorted(
        (line[0].lower(), line[5 + len(str(plain)) + 1:]) for line in lines if line[1:5] == "    ")
    assert ("a", "e 2/inner/f.txt") in [(e["state"], e["filepath"][len(wc) + 1:]) for e in entries]
    svn_placed = make_driver(url + "/trunk", dst=str(plain))
    assert sorted(d.get_external_files()) == sorted(svn_placed.get_external_files())
    assert d._base_status() == svn_placed._base_status()
    assert d.update() == []
