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


def commit_reference(lines):
    """The commit reader's grammar with Python's re: header lines until the first file line (nothing
    before the first "-AUTHOR:" line counts), then "<letter> <path>" lines."""
    data, changed, started, files = {}, [], False, False
    states = {"A": "add", "D": "del", "M": "mod"}
    for line in lines:
        if not files:
            m = re.search(r"^-AUTHOR:(.*)$", line)
            if m:
                started = True
                data["author"] = re.sub(r"\(.*\)", "", m.group(1))
                continue
            if not started:
                continue
            m = re.search(r"^-EMAIL:(.*)$", line)
            if m:
                data["email"] = m.group(1)
                continue
            m = re.search(r"^-TIME:(.*)$", line)
            if m:
                data["timestamp"] = float(m.group(1))
                continue
            m = re.search(r"(?ms)^-MESSAGE:(.*)?-----------$", line)
            if m:
                data["message"] = m.group(1) or ""
                continue
        m = re.search(r"^(\w)\s+(.*$)", line)
        if m:
            files = True
            if m.group(1).strip() in states:
                changed.append((m.group(2).strip(), states[m.group(1).strip()]))
    return data.get("author"), data.get("email"), data.get("timestamp"), data.get("message"), changed


def commit_outputs(count):
    rnd = random.Random("show")
    header = ["-AUTHOR:Ann (bot) Lee", "-EMAIL:ann@example.invalid", "-TIME:1700000000",
              "-MESSAGE:subject-----------", ""]
    files = ["M\tsrc/a b.c", "A\t dir/\u00e9.txt ", "D\tgone", "R\tx", "M\t\udcff", "\u00e9\tunicode letter",
             "M\u3000ideographic blank", "A x", "-AUTHOR:late"]
    pieces = [" ", "\t", "(", ")", "-", "x", "\u00e9", "\u00a0", "1", "-----------", "A", "M"]
    for _ in range(count):
        lines = list(header[:rnd.randint(0, 5)]) + rnd.sample(files, rnd.randint(0, len(files)))
        out = []
        for line in lines:
            if rnd.random() < 0.3 and not line.startswith("-TIME"):
                pos = rnd.randrange(len(line) + 1)
                line = line[:pos] + rnd.choice(pieces) + line[pos:]
            out.append(line)
        yield out


def test_commit_reader_equals_the_pattern(make_driver, replay, tmp_path):
    outputs = list(commit_outputs(300))
    replay(*[Reply(stdout=lines) for lines in outputs])
    driver = make_driver(dst=str(tmp_path))
    for lines in outputs:
        record = driver._show_commit("HEAD")
        got = (record.author, record.email, record.timestamp, record.message,
               [(p.path, p.state) for p in record.changed_paths])
        assert got == commit_reference(lines), lines
