"""Runs clang's static analyzer and gcc on a small faulty C file, then reads their output the way the
host does: the plist reports with PlistParser, the build log with BuildLogAnalyzer.

    make stage && STAGE_DIR=build/stage /usr/bin/python3 examples/analyzer_readers.py
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.environ.get("STAGE_DIR") or os.path.join(HERE, "..", "build", "stage"))

from tool.util.buildlint import BuildLogAnalyzer  # noqa: E402
from tool.util.plistscan import PlistParser  # noqa: E402

SOURCE = """\
#include <stdlib.h>

int first(int *p, int flag) {
    int unused = 0;
    if (flag)
        p = 0;
    return *p;
}

void second(int n) {
    char *buf = malloc(n);
    for (int i = 0; i < sizeof(int); i++)
        n += i;
    free(buf);
    free(buf);
}
"""


def main():
    with tempfile.TemporaryDirectory(prefix="readers-demo-") as tmp:
        src = os.path.join(tmp, "src")
        os.mkdir(src)
        with open(os.path.join(src, "faulty.c"), "w") as f:
            f.write(SOURCE)
        os.chdir(src)

        # Analysis: the log names the report, the report holds the issues.
        report = os.path.join(tmp, "faulty.plist")
        cmd = ["clang", "--analyze", "faulty.c", "-o", report]
        subprocess.run(cmd, check=True, capture_output=True)
        analyze_log = os.path.join(tmp, "analyze.log")
        with open(analyze_log, "w") as f:
            f.write(" ".join(cmd) + "\n")
        parser = PlistParser()
        for path in parser.collect_plist_paths(analyze_log):
            for issue in parser.parse_plist(path, src, None):
                print("plist:  %-12s %s:%s:%s %s" % (issue["rule"], issue["path"], issue["line"],
                                                     issue["column"], issue["msg"]))
                for ref in issue.get("refs", []):
                    print("          step %s at line %s: %s" % (ref["tag"], ref["line"], ref["msg"]))

        # Build: gcc's warnings, kept for the rules the task asks for.
        build = subprocess.run(["gcc", "-Wall", "-Wextra", "-c", "faulty.c", "-o", os.devnull],
                               capture_output=True, text=True)
        build_log = os.path.join(tmp, "build.log")
        with open(build_log, "w") as f:
            f.write(build.stderr + "** BUILD SUCCEEDED **\n")
        issues = BuildLogAnalyzer().analyze_log_file(src, ["unused-variable", "sign-compare"], build_log)
        for issue in issues:
            print("build:  %-16s %s:%s:%s %s" % (issue["rule"], issue["path"], issue["line"], issue["column"],
                                                 issue["msg"]))
        print("result: %s, %d issues" % (os.path.basename(build_log.replace(".log", ".json")), len(issues)))


if __name__ == "__main__":
    main()
