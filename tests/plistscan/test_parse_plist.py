"""parse_plist on real clang reports (against the plain plistlib walk) and on reports made to order."""
import os
import plistlib

import pytest

from tests.plistscan import reference
from tests.plistscan.plist_compare import check


def loc(line, col=1, file=0):
    return {"line": line, "col": col, "file": file}


def event(line, msg, col=1, file=0):
    return {"kind": "event", "location": loc(line, col, file), "message": msg}


CONTROL = {"kind": "control", "edges": [{"start": [loc(1), loc(1, 3)], "end": [loc(2), loc(2, 4)]}]}


def write_report(path, diagnostics, files=("a.c",), workdir=None, fmt=plistlib.FMT_XML):
    """Writes the report with plistlib; every such file is also read by the built-in readers, which must
    give exactly what plistlib gives."""
    root = {"files": list(files), "diagnostics": diagnostics}
    if workdir is not None:
        root["workdir"] = workdir
    with open(path, "wb") as f:
        plistlib.dump(root, f, fmt=fmt)
    from tool.util import plistscan
    check(plistscan, path.read_bytes(), must_read=True)
    return str(path)


@pytest.fixture(params=["xml", "binary"])
def fmt(request):
    return plistlib.FMT_XML if request.param == "xml" else plistlib.FMT_BINARY


def binary_copy(path, tmp_path):
    with open(path, "rb") as f:
        root = plistlib.load(f)
    out = tmp_path / (path.stem + ".bin.plist")
    with open(out, "wb") as f:
        plistlib.dump(root, f, fmt=plistlib.FMT_BINARY)
    return out


@pytest.mark.parametrize("rules", [None, [], ["NullPointer"], {"DoubleFree", "DeadInit", "MemoryLeak"}])
def test_real_reports_match_the_plain_walk(plistscan, clang_reports, in_source_dir, tmp_path, rules):
    parser = plistscan.PlistParser()
    for stem, report in clang_reports.reports.items():
        for path in (report, binary_copy(report, tmp_path)):
            for source_dir in (str(in_source_dir), str(in_source_dir.parent), "/usr"):
                expected = reference.parse_plist(path, source_dir, rules, plistscan.GENRES)
                assert parser.parse_plist(str(path), source_dir, rules) == expected, (stem, source_dir)


def test_real_report_issues(plistscan, clang_reports, in_source_dir):
    parser = plistscan.PlistParser()
    rules = [issue["rule"] for stem in ("null", "math", "memory", "clean")
             for issue in parser.parse_plist(str(clang_reports.reports[stem]), str(in_source_dir), None)]
    assert rules == ["NullPointer", "DivideZero", "DeadInit", "DeadAssignment", "MemoryLeak", "DoubleFree"]

    null, = parser.parse_plist(str(clang_reports.reports["null"]), str(in_source_dir), None)
    assert list(null) == ["rule", "path", "line", "column", "msg", "tag", "refs"]
    assert (null["path"], null["line"], null["tag"]) == ("null.c", 4, str(len(null["refs"]) + 1))
    assert all(list(ref) == ["path", "line", "msg", "tag"] for ref in null["refs"])
    # The double free's path runs through the header ("./helper.h" in the report): its events name it.
    *_, double_free = parser.parse_plist(str(clang_reports.reports["memory"]), str(in_source_dir), None)
    assert "helper.h" in {ref["path"] for ref in double_free["refs"]}
    assert parser.parse_plist(str(clang_reports.reports["null"]), str(in_source_dir.parent), None)[0]["path"] \
        == os.path.join("src", "null.c")


def test_events_tags_and_refs(plistscan, tmp_path, fmt):
    diagnostics = [
        # control steps and a step without position take no tag number
        {"type": "Dereference of null pointer",
         "path": [CONTROL, event(3, "first"), {"kind": "note", "message": "x"}, event(5, "second", col=7)]},
        # one event: five keys
        {"type": "Leak", "path": [event(9, "only", col=2)]},
        # three events; a step with both location and ranges goes by its location, one with ranges only
        # by the first position of its first range
        {"type": "Missing -dealloc", "path": [
            {"location": loc(1), "ranges": [[loc(40, 41)]], "message": "m1"},
            {"ranges": [[loc(20, 21), loc(22)], [loc(30)]], "message": "m2"},
            event(11, "m3", col=4)]},
    ]
    path = write_report(tmp_path / "r.plist", diagnostics, workdir=str(tmp_path))
    issues = plistscan.PlistParser().parse_plist(rules=None, plist_path=path, source_dir=str(tmp_path))
    assert issues == [
        {"rule": "NullPointer", "path": "a.c", "line": 5, "column": 7, "msg": "second", "tag": "2",
         "refs": [{"path": "a.c", "line": 3, "msg": "first", "tag": "1"}]},
        {"rule": "Leak", "path": "a.c", "line": 9, "column": 2, "msg": "only"},
        {"rule": "Dealloc", "path": "a.c", "line": 11, "column": 4, "msg": "m3", "tag": "3",
         "refs": [{"path": "a.c", "line": 1, "msg": "m1", "tag": "1"},
                  {"path": "a.c", "line": 20, "msg": "m2", "tag": "2"}]},
    ]
    assert [list(i) for i in issues] == [["rule", "path", "line", "column", "msg", "tag", "refs"],
                                         ["rule", "path", "line", "column", "msg"],
                                         ["rule", "path", "line", "column", "msg", "tag", "refs"]]


def test_diagnostic_without_events_is_skipped(plistscan, tmp_path):
    diagnostics = [{"type": "Leak", "path": []},
                   {"type": "Leak", "path": [CONTROL, {"kind": "note", "message": "no place"}]},
                   {"type": "Leak", "path": [event(2, "kept")]}]
    path = write_report(tmp_path / "r.plist", diagnostics, workdir=str(tmp_path))
    assert plistscan.PlistParser().parse_plist(path, str(tmp_path), None) == [
        {"rule": "Leak", "path": "a.c", "line": 2, "column": 1, "msg": "kept"}]


def test_unknown_genre_logs_and_filters(plistscan, log_printer, tmp_path):
    diag = {"type": "Foo", "location": loc(7, file=1), "path": [event(7, "foo here")]}
    path = write_report(tmp_path / "r.plist", [diag], files=("a.c", "sub/b.c"), workdir=str(tmp_path))
    parser = plistscan.PlistParser()
    assert parser.parse_plist(path, str(tmp_path), ["Foo"]) == [
        {"rule": "Foo", "path": "a.c", "line": 7, "column": 1, "msg": "foo here"}]
    assert log_printer.records == [
        ("info", "Unknown genre: 'Foo'"),
        ("debug", ">>> path: " + path + ", sub/b.c"),
        ("debug", ">>> item: %s" % (plistlib.loads(open(path, "rb").read())["diagnostics"][0],)),
    ]
    log_printer.records.clear()
    assert parser.parse_plist(path, str(tmp_path), ["NullPointer"]) == []
    assert [level for level, _ in log_printer.records] == ["info", "debug", "debug"]


@pytest.mark.parametrize("rules, kept", [
    (None, ["NullPointer", "Leak"]), ([], ["NullPointer", "Leak"]), ((), ["NullPointer", "Leak"]),
    (["Leak"], ["Leak"]), ({"NullPointer": 1}, ["NullPointer"]), (["leak"], []),
])
def test_rule_filter(plistscan, tmp_path, rules, kept):
    diagnostics = [{"type": "Dereference of null pointer", "path": [event(1, "a")]},
                   {"type": "Leak", "path": [event(2, "b")]}]
    path = write_report(tmp_path / "r.plist", diagnostics, workdir=str(tmp_path))
    assert [i["rule"] for i in plistscan.PlistParser().parse_plist(path, str(tmp_path), rules)] == kept


def test_genres_is_read_at_each_call(plistscan, tmp_path, monkeypatch):
    path = write_report(tmp_path / "r.plist", [{"type": "Leak", "path": [event(1, "a")]}], workdir=str(tmp_path))
    monkeypatch.setitem(plistscan.GENRES, "Leak", "Renamed")
    assert plistscan.PlistParser().parse_plist(path, str(tmp_path), None)[0]["rule"] == "Renamed"
    monkeypatch.setattr(plistscan, "GENRES", {"Leak": "Rebound"})
    assert plistscan.PlistParser().parse_plist(path, str(tmp_path), None)[0]["rule"] == "Rebound"


def test_paths_workdir_and_cwd(plistscan, tmp_path):
    (tmp_path / "w" / "src").mkdir(parents=True)
    (tmp_path / "cwd").mkdir()
    os.chdir(tmp_path / "cwd")
    files = ("src/a.c", str(tmp_path / "abs.c"), "../up.c")
    diagnostics = [{"type": "Leak", "path": [event(1, "m", file=i) for i in range(3)]}]
    source_dir = str(tmp_path / "w")
    with_workdir = write_report(tmp_path / "r1.plist", diagnostics, files, workdir=str(tmp_path / "w"))
    without = write_report(tmp_path / "r2.plist", diagnostics, files)
    parser = plistscan.PlistParser()
    paths = lambda issue: [r["path"] for r in issue["refs"]] + [issue["path"]]
    assert paths(parser.parse_plist(with_workdir, source_dir, None)[0]) == ["src/a.c", "../abs.c", "../up.c"]
    assert paths(parser.parse_plist(without, source_dir, None)[0]) == ["../cwd/src/a.c", "../abs.c", "../up.c"]
    # symlinks resolve before the relative path is taken
    os.symlink(tmp_path / "w" / "src", tmp_path / "link")
    linked = write_report(tmp_path / "r3.plist", [{"type": "Leak", "path": [event(1, "m")]}],
                          (str(tmp_path / "link" / "a.c"),))
    assert parser.parse_plist(linked, source_dir, None)[0]["path"] == "src/a.c"


def test_values_are_copied_as_the_report_holds_them(plistscan, tmp_path):
    step = {"location": {"line": "12", "col": 3.5, "file": 0}, "message": b"bytes"}
    path = write_report(tmp_path / "r.plist", [{"type": "Leak", "path": [step]}], workdir=str(tmp_path))
    issue, = plistscan.PlistParser().parse_plist(path, str(tmp_path), None)
    assert (issue["line"], issue["column"], issue["msg"]) == ("12", 3.5, b"bytes")


def test_private_method_override_is_called_for_every_position(plistscan, tmp_path):
    calls = []

    class Parser(plistscan.PlistParser):
        def _PlistParser__get_relative_file_path(self, source_dir, plist_dict, file_index):
            calls.append(file_index)
            return "P%d" % file_index

    path = write_report(tmp_path / "r.plist", [{"type": "Leak", "path": [event(1, "a"), event(2, "b")]}])
    issue, = Parser().parse_plist(path, str(tmp_path), None)
    assert calls == [0, 0] and issue["path"] == "P0"


def test_empty_diagnostics(plistscan, tmp_path, fmt):
    assert plistscan.PlistParser().parse_plist(write_report(tmp_path / "r.plist", [], fmt=fmt), "/", None) == []


@pytest.mark.parametrize("diagnostics, files, error", [
    ([{"type": "Leak", "path": [{"location": loc(1)}]}], ("a.c",), KeyError),          # no message
    ([{"type": "Leak", "path": [{"ranges": [], "message": "m"}]}], ("a.c",), IndexError),
    ([{"type": "Leak", "path": [{"ranges": [[]], "message": "m"}]}], ("a.c",), IndexError),
    ([{"type": "Leak", "path": [event(1, "m", file=3)]}], ("a.c",), IndexError),
    ([{"type": "Foo", "path": [event(1, "m")]}], ("a.c",), KeyError),                   # no "location"
    ([{"path": [event(1, "m")]}], ("a.c",), KeyError),                                  # no "type"
])
def test_report_faults_propagate(plistscan, tmp_path, diagnostics, files, error):
    path = write_report(tmp_path / "r.plist", [{"type": "Leak", "path": [event(1, "ok")]}] + diagnostics, files)
    with pytest.raises(error):
        plistscan.PlistParser().parse_plist(path, str(tmp_path), None)


def test_file_faults_propagate(plistscan, tmp_path):
    parser = plistscan.PlistParser()
    with pytest.raises(FileNotFoundError):
        parser.parse_plist(str(tmp_path / "none.plist"), "/", None)
    (tmp_path / "text.plist").write_text("not a property list")
    with pytest.raises(plistlib.InvalidFileException):
        parser.parse_plist(str(tmp_path / "text.plist"), "/", None)
    (tmp_path / "cut.plist").write_text('<?xml version="1.0"?><plist><dict><key>files</key>')
    with pytest.raises(Exception) as cut:
        parser.parse_plist(str(tmp_path / "cut.plist"), "/", None)
    with pytest.raises(type(cut.value)):
        plistlib.loads((tmp_path / "cut.plist").read_bytes())
    (tmp_path / "root.plist").write_bytes(plistlib.dumps({"files": []}))
    with pytest.raises(KeyError):
        parser.parse_plist(str(tmp_path / "root.plist"), "/", None)


@pytest.mark.parametrize("body", [
    b"<plist><string>x<date>2020-13-01T00:00:00Z</date></string></plist>",
    b'<plist><string><![CDATA[<raw> & ]]>"1.0" encoding="UTF-8"?>\n'
    b"<plist><date>2020-13-01T00:00:00Z</date></plist> tail</string></plist>",
])
def test_a_date_the_document_drops_still_raises(plistscan, tmp_path, body):
    path = tmp_path / "r.plist"
    path.write_bytes(b'<?xml version="1.0" encoding="UTF-8"?>\n' + body)
    with pytest.raises(ValueError, match="month must be in 1..12"):
        plistlib.loads(path.read_bytes())
    with pytest.raises(ValueError, match="month must be in 1..12"):
        plistscan.PlistParser().parse_plist(str(path), "/", None)


def test_each_file_of_a_report_is_resolved_once(plistscan, tmp_path, monkeypatch):
    """Resolving a path costs file-system calls: one per distinct file of a report, not one per event."""
    import types
    resolved = []

    def realpath(path):
        resolved.append(path)
        return os.path.realpath(path)

    fake_os = types.SimpleNamespace(path=types.SimpleNamespace(join=os.path.join, relpath=os.path.relpath,
                                                               realpath=realpath))
    monkeypatch.setattr(plistscan, "os", fake_os)
    diagnostics = [{"type": "Leak", "path": [event(1, "a"), event(2, "b", file=1), event(3, "c")]},
                   {"type": "Dead assignment", "path": [event(4, "d", file=1)]}]
    path = write_report(tmp_path / "r.plist", diagnostics, files=("a.c", "b.c"), workdir=str(tmp_path))
    issues = plistscan.PlistParser().parse_plist(path, str(tmp_path), None)
    assert [i["path"] for i in issues] == ["a.c", "b.c"]
    assert sorted(resolved) == [str(tmp_path / "a.c"), str(tmp_path / "b.c")]


def test_an_interruption_is_not_retried_away(plistscan, tmp_path, monkeypatch):
    """An error the walk may retry over host objects is an ordinary one; Ctrl-C (KeyboardInterrupt) or
    SystemExit raised by a host call reaches the caller, even where a second try would succeed."""
    import types
    for kind in (KeyboardInterrupt, SystemExit):
        raised = []

        def realpath(path):
            if not raised:
                raised.append(path)
                raise kind()
            return os.path.realpath(path)

        fake_os = types.SimpleNamespace(path=types.SimpleNamespace(join=os.path.join, relpath=os.path.relpath,
                                                                   realpath=realpath))
        monkeypatch.setattr(plistscan, "os", fake_os)
        path = write_report(tmp_path / "r.plist", [{"type": "Leak", "path": [event(1, "a")]}],
                            workdir=str(tmp_path))
        with pytest.raises(kind):
            plistscan.PlistParser().parse_plist(path, str(tmp_path), None)
