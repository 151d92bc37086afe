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


class BuildLogAnalyzer:
    """The method's signature as plain Python, for the texts of its TypeErrors."""

    def analyze_log_file(self, source_dir, rules, build_log_path):
        raise AssertionError("bound")


def test_wrong_arguments_fail_as_python_methods_do(buildlint):
    calls = [((), {}), (("a",), {}), ((1, 2, 3, 4), {}), ((1, 2, 3), {"x": 1}), ((1, 2, 3), {"rules": 1}),
             ((), {"rules": 1, "source_dir": 2})]
    for args, kwargs in calls:
        try:
            BuildLogAnalyzer().analyze_log_file(*args, **kwargs)
        except TypeError as e:
            expected = str(e)
        try:
            buildlint.BuildLogAnalyzer().analyze_log_file(*args, **kwargs)
        except TypeError as e:
            assert str(e) == expected
        else:
            raise AssertionError("no TypeError for %r %r" % (args, kwargs))


def test_keyword_call(buildlint, tmp_path):
    log = tmp_path / "k.log"
    log.write_text("** BUILD SUCCEEDED **\n")
    assert buildlint.BuildLogAnalyzer().analyze_log_file(build_log_path=str(log), rules=None,
                                                         source_dir=str(tmp_path)) == []
