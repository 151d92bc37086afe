"""The C++ readers that cut git's own line layouts without Python, checked against the reference
patterns (Python's re) on many generated lines, so the fast path and the pattern cannot drift apart.
Lines come as the runner delivers them: no line breaks inside. tests/fuzz holds the same readers
against the same references on inputs a fuzzer finds."""
import random

from tests.dvcsdriver import reference
from tests.support.mutations import mutate
from tests.support.replay import Reply

ID = "3b18e512dba79e4c8300dd08aeb37f8e728b8dad"


def _mutations(rnd, samples, pieces, count):
    for _ in range(count):
        yield mutate(rnd, rnd.choice(samples), pieces, rnd.randint(0, 3))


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
    assert make_driver(dst=str(tmp_path)).ls_tree() == reference.ls_tree_records(lines)


def test_name_status_reader_equals_the_pattern(make_driver, replay, tmp_path):
    lines = name_status_lines(4000)
    replay(Reply(stdout=lines))
    got = make_driver(dst=str(tmp_path)).diff_summarize_in_working_path()
    assert [(r.path, r.state) for r in got] == reference.name_status_entries(lines)


def test_name_status_lines_holding_a_line_feed_follow_the_patterns(make_driver, replay, tmp_path):
    # A host's runner may hand over a line with a line feed in it: "$" then ends the pattern's path.
    lines = ["M\tfoo\nbar", "A\tfoo\n", "R100\told\tnew\nx", "M\ta b\r"]
    replay(Reply(stdout=lines))
    got = make_driver(dst=str(tmp_path)).diff_summarize_in_working_path(rename=True)
    assert [(r.path, r.state) for r in got] == reference.name_status_entries(lines) == [
        ("foo", "add"), (["old\tnew", "x"], "rename"), ("a b", "mod")]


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
        assert got == reference.commit_fields(lines), lines
