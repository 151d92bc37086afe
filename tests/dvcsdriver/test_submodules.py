"""Tree listing, submodule discovery and the recursive submodule update."""
import codecs
import logging
import os
import re

import pytest

from src._scmbase import (ScmCommandError, ScmNotFoundOrNoPermError, ScmPathNotExistError,
                          ScmRevisionNotFoundError, SubmoduleInfo)
from tests.support import gitrepos
from tests.support.gitrepos import git
from tests.support.replay import Reply

LS_TREE_PATTERN = re.compile(r"(\d+)\s+(\w+)\s+(\w+)\t(.*)")


@pytest.fixture
def tree_repo(git_repo_builder):
    """A working copy: files, a subdirectory, a symlink and a submodule entry at lib/a."""
    wt = git_repo_builder.worktree("tree")
    first = git_repo_builder.commit(wt, {"old.txt": "old\n"}, "first")
    os.symlink("top.txt", wt / "link")
    git("add", "link", cwd=wt)
    gitrepos.add_gitlink(wt, "lib/a", "https://example.invalid/a.git", first)
    git_repo_builder.commit(wt, {"top.txt": "t\n", "dir/b.txt": "b\n", "dir/sub/c.txt": "c\n", "old.txt": None},
                            "second")
    return wt, first


def entries(records):
    return [(r["path"], r["type"]) for r in records]


# -- ls_tree -----------------------------------------------------------------------------------

def test_ls_tree_one_level_recursive_and_subdirectory(make_driver, tree_repo, recording):
    wt, first = tree_repo
    driver = make_driver(dst=str(wt))
    top = driver.ls_tree()
    assert entries(top) == [(".gitmodules", "file"), ("dir", "dir"), ("lib", "dir"), ("link", "file"),
                            ("top.txt", "file")]
    assert all(list(r) == ["path", "type", "revision"] and len(r["revision"]) == 40 for r in top)
    assert recording.lines[-1] == 'git ls-tree "HEAD"'

    deep = driver.ls_tree(recursive=True)
    assert entries(deep) == [(".gitmodules", "file"), ("dir/b.txt", "file"), ("dir/sub/c.txt", "file"),
                             ("lib/a", "submodule"), ("link", "file"), ("top.txt", "file")]
    assert deep[3]["revision"] == first
    assert recording.lines[-1] == 'git ls-tree -r "HEAD"'

    # Only True itself recurses; empty path and revision mean the working path and HEAD.
    assert driver.ls_tree(recursive=1) == top
    assert driver.ls_tree(path="", revision="") == top
    assert recording.calls[-1].kwargs["cwd"] == str(wt)

    assert entries(driver.ls_tree(path=str(wt / "dir"), recursive=True)) == [("b.txt", "file"), ("sub/c.txt", "file")]
    assert entries(driver.ls_tree(path=str(wt / "dir"))) == [("b.txt", "file"), ("sub", "dir")]
    assert entries(driver.ls_tree(revision=first)) == [("old.txt", "file")]


def test_ls_tree_empty_listing_and_errors(make_driver, tree_repo, recording):
    wt, _ = tree_repo
    driver = make_driver(dst=str(wt))
    (wt / "untracked").mkdir()
    assert driver.ls_tree(path=str(wt / "untracked")) == []

    with pytest.raises(FileNotFoundError, match=r"^%s does not exist$" % re.escape(str(wt / "missing"))):
        driver.ls_tree(path=str(wt / "missing"))
    with pytest.raises(ScmRevisionNotFoundError, match="^invalid revision: --output=x$"):
        driver.ls_tree(revision="--output=x")
    calls = len(recording.calls)
    with pytest.raises(ScmPathNotExistError):
        make_driver().ls_tree()
    assert len(recording.calls) == calls  # none of the three ran git
    with pytest.raises(ScmCommandError, match="Not a valid object name"):
        driver.ls_tree(revision="no-such-branch")


@pytest.mark.parametrize("quote_path", ["false", "true"])
def test_ls_tree_paths_round_trip(make_driver, git_repo_builder, quote_path):
    wt = git_repo_builder.worktree("names")
    git("config", "core.quotePath", quote_path, cwd=wt)
    # git C-quotes the last three always, the non-ASCII ones with core.quotePath.
    names = ["with blank.txt", "caf\u00e9.txt", "\U0001f600.txt", "raw\udcff.bin", 'q"uote.txt', "back\\slash",
             "tab\tname"]
    for name in names:
        with open(os.fsencode(os.path.join(wt, name)), "w") as fh:
            fh.write("x")
    git("add", "-A", cwd=wt)
    git("commit", "-q", "-m", "names", cwd=wt)
    listed = [r["path"] for r in make_driver(dst=str(wt)).ls_tree()]
    assert sorted(listed) == sorted(names)


@pytest.mark.parametrize("line", [
    "100644 blob 3b18e512dba79e4c8300dd08aeb37f8e728b8dad\tplain.txt",
    "160000 commit 3b18e512dba79e4c8300dd08aeb37f8e728b8dad\tlib/a",
    "040000 tree 3b18e512dba79e4c8300dd08aeb37f8e728b8dad\tdir",
    "120000 blob 3b18e512dba79e4c8300dd08aeb37f8e728b8dad\tlink",
    "100644   blob\t 3b18e\t\"quoted\\tname\"",                 # runs of white space
    "junk 100644 blob abc\tfound later in the line",
    "1600000 commit abc\tmode is not exactly 160000",
    "160000 blob abc\tsubmodule wins over blob",
    "100644 BLOB abc\tupper-case type is a dir",
    "\u0661\u0666\u0660\u0660\u0660\u0660 commit abc\tunicode digits",
    "100644 blob ABCDEF\tupper-case id",
    "100644 blob abc\tpath\nsecond line",
    "100644 blob abc\t",
    "100644 blob abc path without tab",
    "100644blob abc\tno blank",
    "",
])
def test_ls_tree_line_parser_matches_the_documented_pattern(make_driver, replay, tmp_path, line):
    replay(Reply(stdout=[line]))
    got = make_driver(dst=str(tmp_path)).ls_tree()
    m = LS_TREE_PATTERN.search(line) if line else None
    if m is None:
        assert got == []
    else:
        kind = "submodule" if m.group(1) == "160000" else "file" if m.group(2) == "blob" else "dir"
        assert got == [{"path": c_unquoted(m.group(4)), "type": kind, "revision": m.group(3)}]


def c_unquoted(path):
    """A C-quoted path as git writes it ("a\\tb"), as the file system names it."""
    if len(path) < 2 or path[0] != '"' or path[-1] != '"':
        return path
    return codecs.escape_decode(path[1:-1].encode("utf-8", "surrogateescape"))[0].decode("utf-8", "surrogateescape")


# -- submodule listings ---------------------------------------------------------------------------

def test_submodule_listings_and_records(make_driver, git_repo_builder, caplog, recording):
    wt = git_repo_builder.worktree("parent")
    commit = git_repo_builder.commit(wt, {"f": "f\n"}, "base")
    gitrepos.add_gitlink(wt, "lib/x", "https://h/x.git", commit, name="a.b.path")  # dotted name, other path
    gitrepos.add_gitlink(wt, "plain", "https://h/plain.git", commit)
    gitrepos.add_gitlink(wt, "never-init", "https://h/n.git", commit)
    git_repo_builder.commit(wt, {}, "gitlinks")
    git("config", "submodule.a.b.path.url", "https://h/x.git", cwd=wt)
    git("config", "submodule.plain.url", "https://h/plain.git", cwd=wt)
    git("config", "submodule.gone.url", "https://h/gone.git", cwd=wt)  # not in HEAD, not in .gitmodules
    driver = make_driver(dst=str(wt))

    assert driver._get_submodule_urls() == {"a.b.path": "https://h/x.git", "plain": "https://h/plain.git",
                                            "gone": "https://h/gone.git"}
    assert driver._get_submodule_paths() == {"a.b.path": "lib/x", "plain": "plain", "never-init": "never-init"}
    assert driver._get_submodule_revisions_from_parent() == {"lib/x": commit, "never-init": commit, "plain": commit}

    caplog.set_level(logging.INFO, logger="dvcsdriver")
    records = driver._get_submodules(str(wt))
    # "gone" has a URL but no gitlink: a submodule the superproject removed, no longer one of its own.
    assert [(r["name"], r["path"], r["revision"], r["path_with_src_root"]) for r in records] == [
        ("a.b.path", "lib/x", commit, "lib/x"), ("plain", "plain", commit, "plain")]
    assert list(records[0]) == ["name", "url", "revision", "path", "parent_path", "path_with_src_root"]
    assert records[0]["parent_path"] == str(wt) and records[0]["url"] == "https://h/x.git"
    assert "get submodule: plain(full_path: plain, revision: %s)" % commit in caplog.messages
    assert not any("gone" in m for m in caplog.messages)


def test_listings_without_gitmodules_and_with_bad_paths(make_driver, git_repo_builder, recording):
    wt = git_repo_builder.worktree("bare-bones")
    git_repo_builder.commit(wt, {"f": "f\n"}, "base")
    driver = make_driver(dst=str(wt))
    assert driver._get_submodule_paths() == {}
    assert recording.calls == []  # no .gitmodules: nothing ran
    for method in (driver._get_submodule_paths, driver._get_submodule_urls):
        with pytest.raises(FileNotFoundError, match="^ does not exist$"):
            method("")
    with pytest.raises(FileNotFoundError, match="does not exist"):
        driver._get_submodule_revisions_from_parent(str(wt / "nope"))
    assert recording.calls == []
    assert driver.find_submodule_infos() == {} and driver.get_submodule_infos() == []


# -- the breadth-first walk ------------------------------------------------------------------------

@pytest.fixture
def two_level_checkout(git_repo_builder):
    """top with submodules a (holding x) and b, cloned recursively with plain git."""
    b = git_repo_builder
    urls = {}
    for name, subs in (("x", ()), ("a", ("x",)), ("b", ()), ("top", ("a", "b"))):
        bare = b.bare(name)
        wt = b.worktree(name, origin=gitrepos.file_url(bare))
        b.commit(wt, {name + ".txt": name}, name)
        for sub in subs:
            gitrepos.add_submodule(wt, urls[sub], sub)
        if subs:
            b.commit(wt, {}, "submodules")
        gitrepos.push(wt)
        urls[name] = gitrepos.file_url(bare)
    return b.clone(urls["top"], "top", "--recurse-submodules"), urls


def test_find_submodule_infos_walks_breadth_first(make_driver, two_level_checkout, caplog):
    wt, urls = two_level_checkout
    driver = make_driver(dst=str(wt))
    caplog.set_level(logging.INFO, logger="dvcsdriver")
    found = driver.find_submodule_infos()
    assert list(found) == ["a", "b", os.path.join("a", "x")]
    x = found[os.path.join("a", "x")]
    assert (x["name"], x["path"], x["parent_path"], x["url"]) == ("x", "x", os.path.join(str(wt), "a"), urls["x"])
    assert x["revision"] == gitrepos.rev_parse(wt / "a" / "x")
    searched = [m for m in caplog.messages if m.startswith("find submodules at path: ")]
    assert searched == ["find submodules at path: " + p for p in
                        (str(wt), os.path.join(str(wt), "a"), os.path.join(str(wt), "b"),
                         os.path.join(str(wt), "a", "x"))]
    assert driver.get_submodule_infos() == [
        SubmoduleInfo(url=urls["a"], revision=found["a"]["revision"], path="a"),
        SubmoduleInfo(url=urls["b"], revision=found["b"]["revision"], path="b"),
        SubmoduleInfo(url=urls["x"], revision=x["revision"], path="a/x")]
    assert driver._submodule_infos == {}


def test_find_submodule_infos_needs_an_existing_working_path(make_driver, tmp_path, recording):
    with pytest.raises(FileNotFoundError, match="does not exist"):
        make_driver(dst=str(tmp_path / "not-yet")).find_submodule_infos()
    with pytest.raises(ScmPathNotExistError):
        make_driver().get_submodule_infos()
    assert recording.calls == []


# -- the recursive update ----------------------------------------------------------------------------

def test_update_submodules_runs_depth_first_and_puts_urls_back(make_driver, two_level_checkout, git_repo_builder,
                                                             recording):
    _, urls = two_level_checkout
    wt = git_repo_builder.clone(urls["top"], "plain")  # no submodules checked out yet
    driver = make_driver(dst=str(wt))
    driver._update_submodules()

    a, x = os.path.join(str(wt), "a"), os.path.join(str(wt), "a", "x")
    assert (wt / "a" / "x" / "x.txt").is_file() and (wt / "b" / "b.txt").is_file()
    listing = ['git config --local --list', 'git config --file .gitmodules --list', 'git ls-tree -r "HEAD"']
    expected = [
        ("git submodule init 2>&1", str(wt)), *[(c, str(wt)) for c in listing],
        ('git submodule update -- "a" 2>&1', str(wt)), ('git submodule sync -- "a" 2>&1', str(wt)),
        ("git submodule init 2>&1", a), *[(c, a) for c in listing],
        ('git submodule update -- "x" 2>&1', a), ('git submodule sync -- "x" 2>&1', a),
        ("git submodule init 2>&1", x), *[(c, x) for c in listing if "gitmodules" not in c],
        ('git config "submodule.x.url" "%s"' % urls["x"], a),
        ('git config "submodule.a.url" "%s"' % urls["a"], str(wt)),
        ('git submodule update -- "b" 2>&1', str(wt)), ('git submodule sync -- "b" 2>&1', str(wt)),
        ("git submodule init 2>&1", os.path.join(str(wt), "b")),
    ]
    got = [(c.line, c.kwargs["cwd"]) for c in recording.calls]
    assert got[:len(expected)] == expected
    assert got[-1] == ('git config "submodule.b.url" "%s"' % urls["b"], str(wt))

    update = recording.calls[len(listing) + 1]
    assert update.kwargs["env"]["GIT_TERMINAL_PROMPT"] == "0" and update.kwargs["stdout_line_timeout"] is None
    assert recording.calls[-1].kwargs["stdout_line_timeout"] == 180
    assert list(driver._submodule_infos) == ["a", os.path.join("a", "x"), "b"]
    assert git("config", "submodule.a.url", cwd=wt) == urls["a"]


def _records(driver, containing, *names):
    return [{"name": n, "url": url, "revision": None, "path": "lib/" + n, "parent_path": containing,
             "path_with_src_root": "lib/" + n} for n, url in names]


def _stub_listing(driver, records):
    """The driver's listing answers `records` for the working path and nothing below it."""
    def listing(path, interval=180):
        return records if path == driver._working_path else []
    driver._get_submodules = listing


@pytest.mark.parametrize("keywords, listed, written", [
    ({"ssh_file": "KEY"}, "https://host/g/s.git", "git@host:g/s.git"),
    ({"username": "u", "password": "p@ss"}, "git@host:g/s.git", "https://host/g/s.git"),
    ({"username": "u", "password": "p@ss"}, "https://host/g/s.git", None),
    ({}, "https://host/g/s.git", None),
])
def test_submodule_url_is_rewritten_to_the_protocol_form_and_restored(make_driver, replay, tmp_path, keywords,
                                                                      listed, written):
    if keywords.get("ssh_file") == "KEY":
        (tmp_path / "key").write_text("key")
        keywords["ssh_file"] = str(tmp_path / "key")
    driver = make_driver("https://host/g/top.git", dst=str(tmp_path), **keywords)
    runner = replay()
    _stub_listing(driver, _records(driver, str(tmp_path), ("s", listed)))
    driver._update_submodules()
    lines = [line for line in runner.lines if " config " in line]
    restore = 'git config "submodule.s.url" "%s"' % listed
    assert lines == ([] if written is None else ['git config "submodule.s.url" "%s"' % written]) + [restore]
    # The account never travels in a URL or on a command line.
    assert not any("p@ss" in line or "u:" in line for line in runner.lines)


def test_failing_submodule_stops_the_walk_and_still_restores(make_driver, replay, tmp_path):
    driver = make_driver(dst=str(tmp_path))
    runner = replay(Reply(), Reply(stdout=["Cloning into 'lib/s1'...", "fatal: remote error: Git repository not found",
                                           "fatal: clone of 'x' into submodule path 'lib/s1' failed"]))
    _stub_listing(driver, _records(driver, str(tmp_path), ("s1", "https://h/s1.git"), ("s2", "https://h/s2.git")))
    with pytest.raises(ScmNotFoundOrNoPermError) as info:
        driver._update_submodules()
    assert str(info.value) == "Submodule(lib/s1) not found or no permission"
    assert runner.lines == ["git submodule init 2>&1", 'git submodule update -- "lib/s1" 2>&1',
                            'git config "submodule.s1.url" "https://h/s1.git"']
    assert list(driver._submodule_infos) == ["lib/s1"]


def test_failing_restore_is_logged_and_the_first_error_wins(make_driver, replay, tmp_path, caplog):
    driver = make_driver(dst=str(tmp_path))
    replay(Reply(), Reply(stdout=["fatal: unable to access 'https://h/s1.git/'"]),
           Reply(stderr=["error: could not lock config file .git/config: File exists"]))
    _stub_listing(driver, _records(driver, str(tmp_path), ("s1", "https://h/s1.git")))
    with pytest.raises(ScmCommandError, match="unable to access") as info:
        driver._update_submodules()
    assert "could not lock config file" in str(info.value.__put_back_error__)
    assert any("could not lock config file" in note for note in getattr(info.value, "__notes__", [""]))
    assert "could not lock config file" in caplog.text


def test_update_submodule_of_all_and_not_found_mapping(make_driver, replay, tmp_path):
    runner = replay(Reply(stdout=["fatal: remote error: Git repository not found"]),
                    Reply(stdout=["fatal: Authentication failed for 'https://h/s.git/'"]))
    driver = make_driver(dst=str(tmp_path))
    with pytest.raises(ScmNotFoundOrNoPermError, match=r"^Submodule\(None\) not found or no permission$"):
        driver._update_submodule(None)
    from src._scmbase import ScmAuthFailedError
    with pytest.raises(ScmAuthFailedError, match="^fatal: Authentication failed"):
        driver._update_submodule("s")
    assert runner.lines == ["git submodule update 2>&1", 'git submodule update -- "s" 2>&1']
    assert [c.kwargs["stdout_line_timeout"] for c in runner.calls] == [180, 180]


def test_update_one_submodule_without_a_path_uses_the_name(make_driver, replay, tmp_path):
    (tmp_path / "s").mkdir()
    runner = replay()
    make_driver(dst=str(tmp_path))._update_one_submodule("s")
    assert [(c.line, c.kwargs["cwd"]) for c in runner.calls][:3] == [
        ('git submodule update -- "s" 2>&1', str(tmp_path)), ('git submodule sync -- "s" 2>&1', str(tmp_path)),
        ("git submodule init 2>&1", str(tmp_path / "s"))]
    assert [c.kwargs["stdout_line_timeout"] for c in runner.calls] == [None] * len(runner.calls)


def test_update_submodules_outside_a_repository(make_driver, tmp_path, recording):
    with pytest.raises(ScmCommandError, match="only be used inside a git repository"):
        make_driver(dst=str(tmp_path))._update_submodules()
    # The failed init looks for gitlinks to initialise by path (none here), its errors ignored too.
    assert [c.line for c in recording.calls][:3] == ["git submodule init 2>&1", "git ls-files --stage",
                                                     "git config --local --list"]
    with pytest.raises(ScmPathNotExistError):
        make_driver()._update_submodules()


@pytest.mark.timeout(120)
@pytest.mark.parametrize("missing", [None, "y.git"])
def test_submodules_on_the_same_host_use_the_run_credentials(make_driver, git_http_server, relative_nested,
                                                             tmp_path, missing):
    from tests.dvcsdriver import relative_submodules
    url = relative_submodules.serve(git_http_server, relative_nested)
    wt = gitrepos.clone(git_http_server.auth_url_for("top.git"), tmp_path / "wt")
    git("remote", "set-url", "origin", url, cwd=wt)
    git_http_server.seen_auth.clear()
    if missing:
        git_http_server.answer_err(missing)
    driver = make_driver(url, dst=str(wt), username=git_http_server.user, password=git_http_server.password)
    if missing:
        with pytest.raises(ScmNotFoundOrNoPermError, match=r"^Submodule\(y\) not found or no permission$"):
            driver._update_submodules()
    else:
        driver._update_submodules()
        assert (wt / "y" / "x" / "x.txt").read_text() == "x\n"
        assert any(path.startswith("/x.git/") for _, path in git_http_server.requests)
    assert set(git_http_server.seen_auth) == {"git-user:s3cr:t@pw"}
    assert git("config", "submodule.y.url", cwd=wt) == git_http_server.url_for("y.git")
    assert relative_submodules.files_containing(wt, git_http_server.password) == []
