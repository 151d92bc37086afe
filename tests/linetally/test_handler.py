"""Construction, the language table and filters, the language tokens, _encode."""
import logging
import os
import subprocess
import sys

import pytest

WARN = "language filter: %s not matched"


@pytest.mark.parametrize("requested, expected", [
    (["java", "KOTLIN"], ["Java", "Kotlin"]),                       # table names as written
    (["c"], ["C", "C/C++ Header"]),                                 # alias: its whole list, in order
    (["C"], ["C"]),                                                 # alias keys are case-exact
    (["python", "PYTHON"], ["Python", "Python"]),                   # alias, then table; duplicates stay
    (["c shell", "objective c"], ["C Shell", "Objective C"]),
    (["\u212aotlin"], ["Kotlin"]),                                  # str.lower(): Kelvin sign is "k"
    ([], []),
])
def test_filter_languages(lt, task_dir, requested, expected):
    assert lt.LineTallyHandler(task_dir).filter_languages(requested) == expected


def test_unmatched_names_warn_once_each_and_add_no_option(lt, task_dir, caplog):
    caplog.set_level(logging.WARNING, logger="tool.util.linetally")
    h = lt.LineTallyHandler(task_dir, include_languages=["nope", "Pyth0n", "nope"])
    assert h._include_languages == ""
    assert [r.getMessage() for r in caplog.records] == [WARN % "nope", WARN % "Pyth0n", WARN % "nope"]
    assert all(r.name == "tool.util.linetally" for r in caplog.records)
    cmd = ["cloc", "x"]
    assert h.add_lang_filter(cmd) is cmd and cmd == ["cloc", "x"]


def test_fields_and_factory(lt, task_dir):
    h = lt.LineTallyHandler(task_dir, True, task_params={"k": 1}, include_languages=["go", "Go"],
                            exclude_languages=["cpp"], is_metric=True)
    assert type(h) is lt.LineTally and lt.LineTallyHandler(task_dir) is not h
    assert list(vars(h).items()) == [
        ("_task_dir", task_dir), ("_incr_scan", True), ("_task_params", {"k": 1}), ("_is_metric", True),
        ("_cloc_total_file", task_dir + "/cloc_total_result.json"),
        ("_cloc_diff_file", task_dir + "/cloc_diff_result.json"),
        ("_include_languages", "Go,Go"), ("_exclude_languages", "C++,C/C++ Header")]
    cmd = ["cloc"]
    assert h.add_lang_filter(cmd) is cmd
    assert cmd == ["cloc", '--include-lang="Go,Go"', '--exclude-lang="C++,C/C++ Header"']


@pytest.mark.parametrize("include", [None, []])
def test_no_or_empty_list_leaves_none(lt, task_dir, include):
    h = lt.LineTallyHandler(task_dir, include_languages=include, exclude_languages=include)
    assert h._include_languages is None and h._exclude_languages is None
    assert h.add_lang_filter(["cloc"]) == ["cloc"]


def test_shell_characters_in_names_are_quoted(lt, task_dir, monkeypatch):
    monkeypatch.setitem(lt.CLOC_LANGUAGE_MAPS, "odd", ['A"b', "$HOME", "`x`", "c\\d"])
    h = lt.LineTallyHandler(task_dir, include_languages=["odd"])
    assert h.add_lang_filter([]) == ["--include-lang='A\"b,$HOME,`x`,c\\d'"]


def test_language_table(lt):
    names = lt.LineTally.support_language_list
    assert len(names) == 242 and names[0] == "ABAP" and names[-1] == "zsh"
    assert len({n.lower() for n in names}) == 242
    assert {"C Shell", "Objective C", "C/C++ Header", "Tcl/Tk"} <= set(names)


@pytest.mark.parametrize("system, expected", [("Linux", "UTF-8"), ("Darwin", "UTF-8"), ("Windows", "GBK")])
def test_encode(lt, task_dir, monkeypatch, system, expected):
    monkeypatch.setattr(lt.platform, "system", lambda: system)
    assert lt.LineTally._encode() == expected
    assert lt.LineTallyHandler(task_dir)._encode() == expected


def test_encode_unknown_platform(lt, monkeypatch):
    monkeypatch.setattr(lt.platform, "system", lambda: "SunOS")
    with pytest.raises(Exception, match=r"^Unknown platform\[SunOS\]$") as info:
        lt.LineTally._encode()
    assert type(info.value) is Exception


@pytest.mark.parametrize("module, name", [("tool.util.language_maps", "CLOC_LANGUAGE_MAPS"),
                                          ("util.pathfilter", "FilterPathUtil"),
                                          ("util.subprocc", "SubProcController")])
def test_import_needs_the_host_names(module, name):
    # An extension module initialises once per process: try the import in a fresh one.
    code = ("import sys, types; sys.modules[%r] = types.ModuleType(%r)\n"
            "try:\n    import tool.util.linetally\nexcept ImportError as e:\n    print(e, e.__cause__)\n" % (module, module))
    out = subprocess.run([sys.executable, "-c", code], env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)),
                         capture_output=True, text=True, check=True).stdout
    assert name in out
