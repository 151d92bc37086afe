"""analyze_log_file on two 200 MB build logs with 100k warnings each, against `grep -c 'warning:'` on
the same log, its count read through a pipe (with its output on /dev/null grep stops at the first
match and reads almost nothing).

- small log: 1000 files named, a compiler command and an "In function" line with each warning;
- small log, colour forced: the same log with gcc's colour sequences around each warning's parts;
- small log, colour and links: as gcc writes it to a terminal that takes links, its colour and a
  link around each option name (ESC ]8;;url BEL ... ESC ]8;; BEL);
- real build: a generated tree of 20k warned files that exist (links inside and out of it, relative
  names) and the verbose log of a CMake/make build of it (bench/buildlog_gen.py), read from its build
  directory.

Each row alternates module and floor 7 times and prints the medians of wall time and of CPU time
(user + system: the machine is shared, and CPU time moves less with the load).
"""
import os
import re
import resource
import statistics
import subprocess
import time

import buildlog_gen
from harness import cached_input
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


GCC_DOCS = "https://gcc.gnu.org/onlinedocs/gcc/Warning-Options.html#index"


def coloured_log(log, name="build-colour.log", option=lambda o: o):
    """The small log as a build with colour forced writes it (gcc's sequences around the file,
    "warning:" and the tag of each warning), made once; `option` writes the option name in the tag
    (gcc puts a link around it where the terminal takes links)."""
    path = os.path.join(CACHE, name)
    if os.path.exists(path + ".ready"):
        return path
    warning = re.compile(r"^(\S+?:\d+:\d+:) warning: (.*) \[(-W[^\]]+)\]$")
    with open(log, encoding="utf-8") as f, open(path, "w", encoding="utf-8") as out:
        for line in f:
            m = warning.match(line.rstrip("\n"))
            if m:
                line = ("\x1b[01m\x1b[K%s\x1b[m\x1b[K \x1b[01;35m\x1b[Kwarning: \x1b[m\x1b[K%s [\x1b[01;35m\x1b[K%s"
                        "\x1b[m\x1b[K]\n" % (m.group(1), m.group(2), option(m.group(3))))
            out.write(line)
    open(path + ".ready", "w").close()
    return path


def linked_log(log):
    """The small log as gcc writes it to a terminal that takes links: colour, and each option name
    inside a link to its documentation (BEL form)."""
    return coloured_log(log, "build-links.log", lambda o: "\x1b]8;;%s%s\x07%s\x1b]8;;\x07" % (GCC_DOCS, o, o))


def real_build():
    """The generated tree and its build log, made once."""
    def make(root):
        buildlog_gen.make_tree(root)
        buildlog_gen.write_log(root, os.path.join(root, "build.log"), warnings=WARNINGS, size=TARGET_BYTES)
    return cached_input("buildlint-real", make)


def cpu(who):
    r = resource.getrusage(who)
    return r.ru_utime + r.ru_stime


def grep(log):
    out = subprocess.run(["grep", "-c", "warning:", log], stdout=subprocess.PIPE, check=False).stdout
    return int(out)


def row(name, call, log, repeat=7):
    """Prints module and floor, alternated, as medians of wall and CPU seconds; returns the issues."""
    issues = call()  # also warms the caches
    del issues
    wall, cpu_t, floor_wall, floor_cpu = [], [], [], []
    for _ in range(repeat):
        start, c = time.perf_counter(), cpu(resource.RUSAGE_SELF)
        issues = call()
        wall.append(time.perf_counter() - start)
        cpu_t.append(cpu(resource.RUSAGE_SELF) - c)
        del issues
        start, c = time.perf_counter(), cpu(resource.RUSAGE_CHILDREN)
        grep(log)
        floor_wall.append(time.perf_counter() - start)
        floor_cpu.append(cpu(resource.RUSAGE_CHILDREN) - c)
    m, f = statistics.median(wall), statistics.median(floor_wall)
    mc, fc = statistics.median(cpu_t), statistics.median(floor_cpu)
    print("%-34s module %.3fs  grep -c %.3fs  ratio %.2fx (target <= 3x %s) | cpu %.3fs / %.3fs = %.2fx"
          % (name, m, f, m / f, "ok" if m / f <= 3 else "MISSED", mc, fc, mc / fc), flush=True)
    return call(), m


def check(issues, module_seconds, source_dir, log):
    """The plain Python reading with `re` (tests/buildlint/reference.py), once: the same issues, and how
    many times the module's median it takes."""
    start = time.perf_counter()
    expected = reference.analyze(source_dir, None, log)[0]
    plain = time.perf_counter() - start
    print("  plain Python with re: %.3fs, the module %.1fx faster (target >= 5x %s)"
          % (plain, plain / module_seconds, "ok" if plain / module_seconds >= 5 else "MISSED"), flush=True)
    assert expected == issues


def main():
    log = build_log()
    src = os.path.join(CACHE, "src")
    small, seconds = row("small log (1000 files)",
                         lambda: buildlint.BuildLogAnalyzer().analyze_log_file(src, None, log), log)
    assert len(small) == WARNINGS, len(small)
    check(small, seconds, src, log)

    colour = coloured_log(log)
    coloured, _ = row("small log, colour forced",
                      lambda: buildlint.BuildLogAnalyzer().analyze_log_file(src, None, colour), colour)
    assert coloured == small
    del coloured

    links = linked_log(log)
    linked, seconds = row("small log, colour and links",
                          lambda: buildlint.BuildLogAnalyzer().analyze_log_file(src, None, links), links)
    assert linked == small
    check(linked, seconds, src, links)
    del linked

    root = real_build()
    real_log, real_src = os.path.join(root, "build.log"), os.path.join(root, "src")
    os.chdir(os.path.join(root, "build"))
    print("real build: %d MB, %d warnings (grep), %d files in the tree"
          % (os.path.getsize(real_log) // (1 << 20), grep(real_log),
             sum(len(f) for _, _, f in os.walk(real_src, followlinks=True))))
    issues, seconds = row("real build (20k files)",
                          lambda: buildlint.BuildLogAnalyzer().analyze_log_file(real_src, None, real_log), real_log)
    print("  %d issues from %d files" % (len(issues), len({i["path"] for i in issues})))
    check(issues, seconds, real_src, real_log)


if __name__ == "__main__":
    main()
