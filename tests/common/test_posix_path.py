"""The native POSIX path functions against the host's own os.path, on a tree of links made to order."""
import os
import random

import pytest

import _commonprobe as probe


@pytest.fixture
def tree(tmp_path):
    """Directories, files, and links of every kind the host's walk treats apart; cwd is tmp/work."""
    t = tmp_path
    for d in ("a/b/c", "real/x", "work/sub", b"caf\xe9/in", "many"):
        os.makedirs(os.path.join(os.fsencode(t), os.fsencode(d)))
    for f in ("a/b/c/real.c", "real/x/y.c", "work/sub/w.c", "work/top.c"):
        (t / f).write_text("")
    (t / "many" / "link.c").symlink_to("../a/b/c/real.c")
    for k in range(30):
        (t / "many" / ("f%02d.c" % k)).write_text("")
    links = {
        "rel": "a/b",                  # relative directory link
        "abs": str(t / "real"),        # absolute directory link
        "file.c": "a/b/c/real.c",      # link to a file
        "dangling": "missing/x",
        "loop1": "loop2", "loop2": "loop1", "self": "self",
        "up": "..",
        "l1": "l2", "l2": "l3", "l3": "a",   # a chain
        "a/b/back": "../../real",       # ".." inside a link's target
        "a/b/here": ".",
        "deep0": "a",
        b"u": b"caf\xe9",               # a target that is not UTF-8
    }
    for k in range(1, 60):              # a chain deeper than the host's walk is sure to reach
        links["deep%d" % k] = "deep%d" % (k - 1)
    for name, target in links.items():
        os.symlink(target, os.path.join(os.fsencode(t), os.fsencode(name)))
    os.chdir(t / "work")
    return t


def names(t):
    root = str(t)
    table = [
        "", ".", "..", "/", "//", "///", "//x", "/../..", "../..", "../../..",
        "top.c", "sub/w.c", "sub/../top.c", "./sub/./w.c", "sub/", "sub//w.c", "missing.c", "missing/../top.c",
        "../a/b/c/real.c", "../rel/c/real.c", "../rel/../real/x/y.c", "../abs/x/y.c", "../abs/x/../x/./y.c",
        "../file.c", "../file.c/", "../file.c/..", "../dangling", "../dangling/more.c", "../loop1",
        "../loop1/x.c", "../self/y", "../up/up/x", "../l1/b/c/real.c", "../a/b/back/x/y.c", "../a/b/here/here/c",
        "../deep10/b/c/real.c", "../deep59/b", "../deep59/b/c/real.c",
        "../u/in", "../caf\udce9/in/", "../u/../u/in/x.c",
        "../many/link.c", "../many/missing.c", "../many/link.c/x",
    ]
    table += ["%s/%s" % (root, n[3:]) for n in table if n.startswith("../")]
    table += ["../many/f%02d.c" % k for k in range(30)] + ["%s/many/f%02d.c" % (root, k) for k in range(30)]
    return table


def test_realpath_as_the_host_gives_it(tree):
    """One resolver over all the names (directory walks and listings shared), in several orders."""
    table = names(tree)
    expected = {n: os.path.realpath(n) for n in table}
    rng = random.Random(3)
    for _ in range(4):
        order = table * 2
        rng.shuffle(order)
        got = probe.realpaths([os.fsencode(n) for n in order])
        for n, r in zip(order, got):
            if r is None:
                continue  # the host answers itself
            assert os.fsdecode(r) == expected[n], n
    # Only a walk through more links than the cap is left to the host.
    unanswered = {n for n, r in zip(table, probe.realpaths([os.fsencode(n) for n in table])) if r is None}
    assert unanswered == {n for n in table if "deep59" in n}


def test_no_answer_where_the_host_raises(tree):
    assert probe.realpaths([b"a\0b"]) == [None]
    gone = tree / "gone"
    gone.mkdir()
    os.chdir(gone)
    gone.rmdir()
    with pytest.raises(FileNotFoundError):
        os.path.realpath("x.c")
    assert probe.realpaths([b"x.c", os.fsencode(tree / "a")]) == [None, os.fsencode(tree / "a")]


@pytest.mark.parametrize("path, start", [
    ("/a/b/c", "/a"), ("/a/b", "/a/b"), ("/a/b", "/a/b/"), ("/a", "/a/b/c"), ("/a/b2/x", "/a/b"),
    ("/", "/a"), ("/a", "/"), ("//a/b", "/a"), ("/a/./b/../c", "/a/c/d"), ("/x", "rel/dir"),
    ("/x/y", ""), ("/caf\udce9/z", "/caf\udce9"), ("/é/x", "/é"),
])
def test_relpath_as_the_host_gives_it(tree, path, start):
    assert os.fsdecode(probe.relpath(os.fsencode(path), os.fsencode(start))) == os.path.relpath(path, start)


@pytest.mark.parametrize("path", [
    "", ".", "..", "/", "//", "///", "////a", "//a//b/", "a/../..", "/../a", "../../a/..", "./a/./b/.",
    "a/b/../../..", "//..", "a//b", "/a/b/../../../c",
])
def test_normpath_as_the_host_gives_it(path):
    assert os.fsdecode(probe.normpath(os.fsencode(path))) == os.path.normpath(path)


# The directory part as written and the last name; the path without "." parts and doubled slashes,
# None where a ".." stands in it.
@pytest.mark.parametrize("path, cut, tidy", [
    ("name", ("", "name"), "name"),
    ("/name", ("/", "name"), "/name"),
    ("d//name", ("d//", "name"), "d/name"),
    ("//d///name", ("//d///", "name"), "/d/name"),
    ("./d/./name/.", ("./d/./name/", "."), "d/name"),
    ("d/", ("d/", ""), "d"),
    ("", ("", ""), ""),
    (".", ("", "."), ""),
    ("d/sub/../name", ("d/sub/../", "name"), None),
    ("..", ("", ".."), None),
])
def test_cut_last_name_and_dot_parts(path, cut, tidy):
    assert probe.cut_last_name(path.encode()) == tuple(p.encode() for p in cut)
    assert probe.without_dot_parts(path.encode()) == (tidy.encode() if tidy is not None else None)
