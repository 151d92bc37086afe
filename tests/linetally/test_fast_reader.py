"""The C++ report reader against Python's json: same records, same errors, on reports cloc writes
and on ones it does not."""
import json

import pytest

ROOT = "/w/sr\u00fcc"      # a non-ASCII root: paths are cut by characters, not bytes


def entry(code=1, comment=2, blank=3, language="C", **extra):
    return dict(code=code, comment=comment, blank=blank, language=language, **extra)


def dumps(report):
    return json.dumps(report, ensure_ascii=False)


BY_FILE = [
    dumps({"header": {"elapsed_seconds": 0.5, "n": [1, {"a": None}, True, False, -1.5e-3]},
           ROOT + "/a/\u00fc.c": entry(), ROOT + "/b.py": entry(10, 0, 0, "Python"), "SUM": entry()}),
    dumps({ROOT + "/a.c": entry("3", "1", "0")}),                       # counts as text: kept as read
    dumps({ROOT + "/a.c": entry(2.0, 1, 0)}),
    dumps({ROOT + "/a.c": entry(12345678901234567890123, -0, -4)}),
    '{"%s/a.c": {"code": 1, "code": 5, "comment": 0, "blank": 0, "language": "C"}}' % ROOT,
    '{"%s/a.c": %s, "%s/b.c": %s, "%s/a.c": %s}' % (ROOT, dumps(entry(1)), ROOT, dumps(entry(2)), ROOT,
                                                    dumps(entry(3))),
    '{"/w/x/a.c": %s, "/w/y/a.c": %s, "/w/x/a.c": %s}' % (dumps(entry(1)), dumps(entry(2)), dumps(entry(3))),
    dumps({ROOT + "/a.c": {"code": 1, "comment": 0, "blank": 0}}),      # no language
    dumps({ROOT + "/a.c": entry("x")}),
    dumps({ROOT + "/a.c": entry(None)}),
    dumps({ROOT + "/a.c": entry(language=["C"])}),
    '{"header": {"x": NaN, "y": -Infinity}, "%s/a.c": %s}' % (ROOT, dumps(entry())),
    dumps({ROOT + "/a.c": 5}),
    dumps([1, 2]),
    '\r\n\t{ "%s/a.c" :\n{"code":1,"comment":0 ,"blank" : 0,"language":"C"} }\n' % ROOT,
    '{"%s/a\x01.c": %s}' % (ROOT, dumps(entry())),
    '{"%s/a.c": %s, "extra": {"deep": [[[{"k": "v"}]]], "code": 1}}' % (ROOT, dumps(entry(x=[1]))),
    "{}",
    dumps({"/w": entry(), "": entry()}),                                 # keys shorter than the root
    dumps({ROOT + "/a.c": entry(1, 2, 3, x=1e400)}),
    '{"%s/a.c": {"code": 01, "comment": 0, "blank": 0, "language": "C"}}' % ROOT,
    '{"%s/a.c": {"code": 1.5e3, "comment": 0, "blank": 0, "language": "C"}}' % ROOT,
    dumps({ROOT + "/a.c": entry(10 ** 18 - 1, 10 ** 18 - 1, 10 ** 18 - 1)}),
    dumps({ROOT + "/a.c": entry(10 ** 18, 1, 1)}),
]

BY_LANGUAGE = [
    dumps({"header": {}, "C": {"nFiles": 2, "blank": 1, "comment": 2, "code": 3}, "SUM": {}}),
    dumps({"C": {"nFiles": 2, "blank": "1", "comment": 2.5, "code": 3}}),
    dumps({"C": {"blank": 1, "comment": 2, "code": 3}}),
    '{"C": {"nFiles": 1, "blank": 1, "comment": 1, "code": 1}, "C": {"nFiles": 2, "blank": 2, "comment": 2, "code": 2}}',
]


def counts(code, blank=0, comment=0):
    return {"code": code, "blank": blank, "comment": comment, "nFiles": 0}


LAST_TOTAL = dumps({"/o/gone.c": entry(language="C")})
DIFF = [
    dumps({"header": {}, "added": {"/c/a.c": counts(1), "/o/gone.c": counts(4, 5, 6)},
           "modified": {"/c/a.c": counts(2)}, "removed": {"/c/a.c": counts(3)}, "same": {}, "SUM": {}}),
    dumps({"added": {"/c/a.c": counts(1)}, "modified": {}, "removed": {"/c/a.c": counts(3)}}),
    dumps({"added": {"/c/a.c": counts("1")}, "modified": {"/c/a.c": counts(2.7)}, "removed": {"/c/a.c": counts(3)}}),
    dumps({"added": {"/o/other.c": counts(1)}}),
    dumps({"modified": {}}),
    '{"added": {"/c/a.c": %s}, "added": {"/c/b.c": %s}, "modified": {"/c/b.c": %s}, "removed": {"/c/b.c": %s}}'
    % (dumps(counts(1)), dumps(counts(2)), dumps(counts(3)), dumps(counts(4))),
    dumps({"added": {"/c/a.c": {"code": 1}}, "modified": {"/c/a.c": counts(2)}, "removed": {"/c/a.c": counts(3)}}),
]


@pytest.fixture
def pair(lt, task_dir):
    class PythonJson(lt.LineTally):
        """Reads reports through the method, so the counts take Python's json path."""

        def read_cloc_result_json(self, cloc_file):
            return super().read_cloc_result_json(cloc_file)

    return lt.LineTallyHandler(task_dir, incr_scan=False), PythonJson(task_dir, incr_scan=False)


def outcome(call):
    try:
        return "ok", call()
    except Exception as e:  # the same kind and text on both paths
        return type(e), str(e)


@pytest.mark.parametrize("report", BY_FILE)
def test_by_file(pair, fake_cloc, report):
    fake_cloc.report("total", report)
    fast, slow = (outcome(lambda h=h: h.total_count(ROOT)) for h in pair)
    assert fast == slow
    if fast[0] == "ok":
        assert [list(r.items()) for r in fast[1].values()] == [list(r.items()) for r in slow[1].values()]


@pytest.mark.parametrize("report", BY_LANGUAGE)
def test_by_language(pair, fake_cloc, report):
    fake_cloc.report("total", report)
    assert outcome(lambda: pair[0].total_count_with_languages(ROOT)) == \
        outcome(lambda: pair[1].total_count_with_languages(ROOT))


@pytest.mark.parametrize("report", DIFF)
def test_diff(pair, fake_cloc, report):
    fake_cloc.report("diff", report)
    fake_cloc.report("total", LAST_TOTAL)
    assert outcome(lambda: pair[0].diff_count("/c", "/o")) == outcome(lambda: pair[1].diff_count("/c", "/o"))


def test_gbk_report_on_both_paths(pair, fake_cloc):
    fake_cloc.report("total", dumps({"/w/\u6e90/a.c": entry(language="\u4e2d")}).encode("gbk"))
    fast = pair[0].total_count("/w/\u6e90")
    assert fast == pair[1].total_count("/w/\u6e90") and fast["a.c"]["language"] == "\u4e2d"


def test_plain_reports_take_the_cpp_reader(pair, fake_cloc, monkeypatch):
    def no_json(text):
        raise AssertionError("json.loads called")

    monkeypatch.setattr(json, "loads", no_json)
    fake_cloc.report("total", BY_FILE[0])
    assert list(pair[0].total_count(ROOT)) == ["a/\u00fc.c", "b.py"]
    fake_cloc.report("diff", DIFF[0])
    fake_cloc.report("total", LAST_TOTAL)
    assert list(pair[0].diff_count("/c", "/o")) == ["a.c", "gone.c"]
    with pytest.raises(AssertionError, match="json.loads called"):
        pair[1].total_count(ROOT)


def test_records_are_left_to_the_collector(pair, fake_cloc):
    import gc
    fake_cloc.report("total", BY_FILE[0])
    for record in pair[0].total_count(ROOT).values():
        assert gc.is_tracked(record) and gc.is_tracked(record["business_names"])
        assert gc.is_tracked(record["subscribers"]) and record["subscribers"] is not record["business_names"]


def test_mutated_reports_agree(lt, task_dir, tmp_path):
    """Seeded random edits of a report: both paths give the same records or the same error."""
    import random
    import shutil
    source = str(tmp_path / "report.json")

    class Canned(lt.LineTally):
        def run_cloc_cmd(self, cloc_cmd):
            shutil.copyfile(source, [t for t in cloc_cmd if t.startswith("--out=")][0][len("--out="):])

    class CannedPython(Canned):
        def read_cloc_result_json(self, cloc_file):
            return super().read_cloc_result_json(cloc_file)

    fast, slow = Canned(task_dir), CannedPython(task_dir)
    bases = [BY_FILE[0].encode(), DIFF[0].encode()]
    alphabet = b'{}[]:,"\\ 0123456789-.eE\xc3\xbc\xff\ntrufalsnNI'
    rnd = random.Random(13)
    for i in range(600):
        data = bytearray(bases[i % 2])
        for _ in range(rnd.randint(1, 4)):
            at = rnd.randrange(len(data))
            kind = rnd.randrange(3)
            if kind == 0:
                del data[at]
            elif kind == 1:
                data.insert(at, rnd.choice(alphabet))
            else:
                data[at] = rnd.choice(alphabet)
        with open(source, "wb") as f:
            f.write(data)
        if i % 2 == 0:
            assert outcome(lambda: fast.total_count(ROOT)) == outcome(lambda: slow.total_count(ROOT)), bytes(data)
        else:
            assert outcome(lambda: fast.diff_count("/c", "/o")) == outcome(lambda: slow.diff_count("/c", "/o")), \
                bytes(data)
