"""The C++ readers that cut git's own line layouts without Python, checked against the documented
patterns (Python's re) on many generated lines, so the fast path and the pattern cannot drift apart.
Lines come as the runner delivers them: no line breaks inside. Paths here carry no C quoting (the
readers unquote those on top of the pattern)."""
import random
import re

import pytest

from tests.support.replay import Reply

LS_TREE = re.compile(r"(\d+)\s+(\w+)\s+(\w+)\t(.*)")
NAME_STATUS = re.compile(r"^(\w)\s+(.*$)")
ID = "3b18e512dba79e4c8300dd08aeb37f8e728b8dad"


def _mutations(rnd, samples, pieces, count):
    for _ in range(count):
        chars = list(rnd.choice(samples))
        for _ in range(rnd.randint(0, 3)):
            pos = rnd.randrange(len(chars) + 1)
            if rnd.random() < 0.5 and pos < len(chars):
                del chars[pos]
            else:
                chars.insert(pos, rnd.choice(pieces))
        yield "".join(chars)


def ls_tree_lines(count):
    rnd = random.Random("ls-tree")
    samples = ["100644 blob %s\tsrc/a b.c" % ID, "160000 commit %s\tlib/sub" % ID, "040000 tree %s\tdir" % ID,
               "120000 blob %s\tlink \u00e9" % ID]
    pieces = [" ", "  ", "\t", "1", "0", "a", "Z", "_", "\u0661", "\u00e9", "\u2003", "\udcff", "x", "-", "blob",
              "commit", "tree", "160000"]
    return list(_mutations(rnd, samples, pieces, count))


def name_status_lines(count):
    rnd = random.Random("name-status")
    samples = ["M\tdocs/readme.txt", "A\t  dir/a b.txt ", "D\tgone.txt", "M\t \u00e9 a\u00a0", "A x"]
    pieces = [" ", "\t", "\u3000", "\u00a0", "A", "D", "M", "R", "C", "_", "1", "\u00e9", "\udcff", "/", "x"]
    return [line for line in _mutations(rnd, samples, pieces, count) if line[:1] in "ADM" and line[1:2] != "0"]


def test_ls_tree_reader_equals_the_pattern(make_driver, replay, tmp_path):
    lines = ls_tree_lines(4000)
    replay(Reply(stdout=lines))
    got = make_driver(dst=str(tmp_path)).ls_tree()
    expected = []
    for line in lines:
        m = LS_TREE.search(line)
        if m and not m.group(4).startswith('"'):
            kind = "submodule" if m.group(1) == "160000" else "file" if m.group(2) == "blob" else "dir"
            expected.append({"path": m.group(4), "type": kind, "revision": m.group(3)})
        elif m:
            expected.append(None)  # a C-quoted path: left to the unquoting checks
    assert len(got) == len(expected)
    assert [g for g, e in zip(got, expected) if e is not None] == [e for e in expected if e is not None]


def test_name_status_reader_equals_the_pattern(make_driver, replay, tmp_path):
    lines = name_status_lines(4000)
    replay(Reply(stdout=lines))
    got = make_driver(dst=str(tmp_path)).diff_summarize_in_working_path()
    states = {"A": "add", "D": "del", "M": "mod"}
    expected = []
    for line in lines:
        m = NAME_STATUS.search(line)
        if m and m.group(1) in states:
            expected.append((m.group(2).strip(), states[m.group(1)]))
    assert [(r.path, r.state) for r in got] == expected
