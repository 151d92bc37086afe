"""PlistParser (tool.util.plistscan): the issues of clang static analyzer plist reports.

The analysis log and the report are written here, under a temporary directory, in the form
`clang --analyze` gives them (examples/analyzer_readers.py runs clang itself).
"""
import os
import plistlib
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.environ.get("STAGE_DIR") or os.path.join(HERE, "..", "..", "build", "stage"))

from tool.util.plistscan import GENRES, PlistParser  # noqa: E402


def step(line, col, message):
    return {"kind": "event", "message": message, "location": {"file": 0, "line": line, "col": col}}


def write_report(path, source_dir):
    """One null-dereference diagnostic with two steps in src/main.c."""
    report = {"files": ["src/main.c"], "workdir": source_dir, "diagnostics": [{
        "type": "Dereference of null pointer", "category": "Logic error",
        "description": "Dereference of null pointer (loaded from variable 'p')",
        "location": {"file": 0, "line": 3, "col": 12},
        "path": [step(2, 5, "'p' initialized to a null pointer value"),
                 step(3, 12, "Dereference of null pointer (loaded from variable 'p')")]}]}
    with open(path, "wb") as f:
        plistlib.dump(report, f)


def main():
    with tempfile.TemporaryDirectory(prefix="plist-reports-") as tmp:
        report = os.path.join(tmp, "reports", "main.plist")
        os.mkdir(os.path.dirname(report))
        write_report(report, tmp)
        analyze_log = os.path.join(tmp, "analyze.log")
        with open(analyze_log, "w") as f:
            f.write("clang --analyze src/main.c -o %s\n" % report)

        parser = PlistParser()
        reports = parser.collect_plist_paths(analyze_log)      # the '-o <path>.plist' of each analyzer line
        issues = parser.parse_plist(reports[0], tmp, ["NullPointer"])  # rules: GENRES names to keep
        for issue in issues:                               # {'rule', 'path', 'line', 'column', 'msg', 'tag', 'refs'}
            print("%s %s:%s:%s %s" % (issue["rule"], issue["path"], issue["line"], issue["column"], issue["msg"]))
            for ref in issue["refs"]:                      # the earlier steps
                print("  step %s at line %s: %s" % (ref["tag"], ref["line"], ref["msg"]))

        assert reports == [report] and GENRES["Dereference of null pointer"] == "NullPointer"
        assert issues[0]["path"] == os.path.join("src", "main.c") and issues[0]["line"] == 3
    return 0


if __name__ == "__main__":
    sys.exit(main())
