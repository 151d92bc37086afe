"""Module surface: the host imports, the factory and its private helpers."""
import os
import subprocess
import sys


def test_surface(buildlint):
    from util.exceptions import CompileTaskError
    from util.logutil import LogPrinter
    assert buildlint.CompileTaskError is CompileTaskError and buildlint.LogPrinter is LogPrinter
    a, b = buildlint.BuildLogAnalyzer(), buildlint.BuildLogAnalyzer()
    assert a is not b and vars(a) == {}
    assert a._BuildLogAnalyzer__get_rule_name("x [-Wfoo] [-Wbar]") == "foo"
    assert a._BuildLogAnalyzer__get_rule_name("x [-W] y") is None
    lines = ["a.c:1:2: warning: m\n", "[-Wx]\n"]
    assert a._BuildLogAnalyzer__collect_warning_text(lines, 1, lines[1]) == "".join(lines)
    assert a._BuildLogAnalyzer__collect_warning_text(lines, 0, lines[0]) is None
    assert a._BuildLogAnalyzer__get_rel_path("/usr", "/usr/lib/../bin") == "bin"
    assert a._BuildLogAnalyzer__get_rel_path("/usr", "/etc") is None


def test_import_fails_without_host_modules():
    import tool
    stage = os.path.dirname(os.path.dirname(tool.__file__))
    for missing in ("util.exceptions", "util.logutil"):
        code = ("import sys; sys.modules[%r] = None\n"
                "try:\n    import tool.util.buildlint\nexcept ImportError:\n    print('refused')\n" % missing)
        out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                             env=dict(os.environ, PYTHONPATH=stage), check=True)
        assert out.stdout.strip() == "refused", missing
