"""BuildLogAnalyzer (tool.util.buildlint): the "[-W...]" warnings of a gcc or clang build log, returned
and written as JSON beside the log.

The build log is written here, under a temporary directory.
"""
import json
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.environ.get("STAGE_DIR") or os.path.join(HERE, "..", "..", "build", "stage"))

from tool.util.buildlint import BuildLogAnalyzer  # noqa: E402


def main():
    with tempfile.TemporaryDirectory(prefix="build-log-") as tmp:
        source_dir = os.path.join(tmp, "src")
        os.mkdir(source_dir)
        build_log = os.path.join(tmp, "build.log")
        with open(build_log, "w") as f:
            f.write("gcc -Wall -Wextra -c main.c\n"
                    "%s/main.c:4:9: warning: unused variable 'unused' [-Wunused-variable]\n"
                    "%s/main.c:9:23: warning: comparison of integer expressions of different signedness"
                    " [-Wsign-compare]\n"
                    "** BUILD SUCCEEDED **\n" % (source_dir, source_dir))  # the marker the reader requires

        issues = BuildLogAnalyzer().analyze_log_file(source_dir, ["unused-variable"], build_log)
        for issue in issues:                               # {'rule', 'path', 'line', 'column', 'msg'}
            print("%s %s:%s:%s %s" % (issue["rule"], issue["path"], issue["line"], issue["column"], issue["msg"]))
        with open(os.path.join(tmp, "build.json")) as f:   # the same list, beside the log
            print("build.json: %d issue(s)" % len(json.load(f)))

        assert [i["rule"] for i in issues] == ["unused-variable"] and issues[0]["path"] == "main.c"
    return 0


if __name__ == "__main__":
    sys.exit(main())
