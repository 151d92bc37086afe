"""analyze_log_file on a 200 MB build log with 100k warnings, against `grep -c 'warning:'` on it."""
import os
import subprocess
import time


from harness import median_time  # noqa: E402
from tool.util import buildlint  # noqa: E402
from tests.buildlint import reference  # noqa: E402

CACHE = "/tmp/bench-cache/buildlint"
WARNINGS = 100_000
TARGET_BYTES = 200 * 1024 * 1024

FLAGS = " ".join("-I%s/include/dep%03d -DFEATURE_%03d=1" % ("/opt/sdk", i, i) for i in range(40))
WARNING_KINDS = [
    ("unused variable ‘v{n}’", "unused-variable", "    int v{n};", "        ^~"),
    ("comparison of integer expressions of different signedness: ‘int’ and ‘unsigned int’", "sign-compare",
     "    if (i < n{n})", "          ^"),
    ("unused parameter ‘p{n}’", "unused-parameter", "int f{n}(int p{n})", "            ~~~~^~~"),
]


def build_log():
    """The log, made once: per warning a make line, a compiler command, the function line, the warning
    with its source and caret lines; padded with compiler commands to about 200 MB."""
    path = os.path.join(CACHE, "build.log")
    done = path + ".ready"
    if os.path.exists(done):
        return path
    os.makedirs(os.path.join(CACHE, "src"), exist_ok=True)
    src = os.path.join(CACHE, "src")
    per_warning = TARGET_BYTES // WARNINGS
    with open(path, "w", encoding="utf-8") as f:
        for n in range(WARNINGS):
            file = "%s/mod%02d/file%03d.c" % (src, n % 50, n % 1000)
            message, rule, code, caret = WARNING_KINDS[n % len(WARNING_KINDS)]
            block = [
                "[%3d%%] Building C object CMakeFiles/app.dir/mod%02d/file%03d.c.o" % (n * 100 // WARNINGS, n % 50, n % 1000),
                "/usr/bin/cc %s -O2 -Wall -Wextra -o CMakeFiles/app.dir/file%03d.c.o -c %s" % (FLAGS, n % 1000, file),
                "%s: In function ‘f%d’:" % (file, n),
                "%s:%d:%d: warning: %s [-W%s]" % (file, 10 + n % 500, 5 + n % 20, message.format(n=n), rule),
                "  %3d | %s" % (10 + n % 500, code.format(n=n)),
                "      | %s" % caret,
            ]
            text = "\n".join(block) + "\n"
            while len(text.encode()) < per_warning - 200:
                text += "/usr/bin/cc %s -c %s/other.c\n" % (FLAGS[:150], src)
            f.write(text)
        f.write("** BUILD SUCCEEDED **\n")
    open(done, "w").close()
    return path


def main():
    log = build_log()
    src = os.path.join(CACHE, "src")

    def module_call():
        return buildlint.BuildLogAnalyzer().analyze_log_file(src, None, log)

    def grep():
        subprocess.run(["grep", "-c", "warning:", log], stdout=subprocess.DEVNULL, check=False)

    issues = module_call()
    assert len(issues) == WARNINGS, len(issues)
    m, g = median_time(module_call), median_time(grep)
    print("log %d MB, %d warnings" % (os.path.getsize(log) // (1024 * 1024), len(issues)))
    print("analyze_log_file %.3fs  grep -c %.3fs  ratio %.2fx (target <= 3x %s)"
          % (m, g, m / g, "ok" if m / g <= 3 else "MISSED"))
    start = time.perf_counter()
    expected = reference.analyze(src, None, log)[0]
    print("plain Python with re, for context: %.3fs" % (time.perf_counter() - start))
    assert expected == issues


if __name__ == "__main__":
    main()
