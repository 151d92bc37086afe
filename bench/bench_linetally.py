"""Line counter: report to records against json.loads, and the module's share of a real cloc count.

1. A generated 100k-file "--by-file" report in cloc's own layout, turned into records by total_count
   (its cloc run replaced by a hard link of the report), against reading and json.loads of the file.
2. total_count over a generated 20k-file tree with real cloc: the time outside the cloc run (report
   reading and records) as a share of the cloc run through the runner.
"""
import json
import os
import random
import statistics
import subprocess
import time

import harness
from tool.util import linetally

REPORT_FILES = 100_000
TREE_FILES = 20_000
ROOT = "/bench/tree"
LANGUAGES = [("C", ".c"), ("C++", ".cpp"), ("C/C++ Header", ".h"), ("Python", ".py"), ("Java", ".java"),
             ("JavaScript", ".js"), ("Go", ".go"), ("Bourne Shell", ".sh")]


def _report_text(files):
    rnd = random.Random(7)
    parts = ['{"header" : {\n  "cloc_url"           : "github.com/AlDanial/cloc",\n'
             '  "cloc_version"       : "1.96",\n  "elapsed_seconds"    : 12.5,\n'
             '  "n_files"            : %d,\n  "n_lines"            : 1,\n'
             '  "files_per_second"   : 1.5,\n  "lines_per_second"   : 2.5,\n'
             '  "report_file"        : "/tmp/r.json"},\n' % files]
    for i in range(files):
        language, ext = LANGUAGES[i % len(LANGUAGES)]
        parts.append('"%s/module_%03d/pkg_%02d/file_%06d%s" :{\n  "blank": %d,\n  "comment": %d,\n'
                     '  "code": %d,\n  "language": "%s"},\n'
                     % (ROOT, i % 700, i % 13, i, ext, rnd.randrange(80), rnd.randrange(200),
                        rnd.randrange(3000), language))
    parts.append('"SUM": {\n  "blank": 1,\n  "comment": 1,\n  "code": 1,\n  "nFiles": %d} }\n' % files)
    return "".join(parts)


class LinkedReport(linetally.LineTally):
    """total_count without its cloc run: the prepared report appears at the --out= path."""
    prepared = None

    def run_cloc_cmd(self, cloc_cmd):
        out = [t for t in cloc_cmd if t.startswith("--out=")][0][len("--out="):]
        os.link(self.prepared, out)


class TimedRun(linetally.LineTally):
    """total_count whose cloc run is timed apart from the rest."""
    run_seconds = 0.0

    def run_cloc_cmd(self, cloc_cmd):
        start = time.perf_counter()
        super().run_cloc_cmd(cloc_cmd)
        self.run_seconds = time.perf_counter() - start


def _records_vs_json():
    work = os.path.join(harness.CACHE, "linetally")
    os.makedirs(work, exist_ok=True)
    prepared = os.path.join(work, "by_file_100k.json")
    if not os.path.exists(prepared):
        with open(prepared + ".tmp", "w") as f:
            f.write(_report_text(REPORT_FILES))
        os.rename(prepared + ".tmp", prepared)
    task = os.path.join(work, "task")
    os.makedirs(task, exist_ok=True)
    LinkedReport.prepared = prepared
    handler = LinkedReport(task)
    assert len(handler.total_count(ROOT)) == REPORT_FILES

    def json_loads():
        start = time.perf_counter()
        with open(prepared, encoding="utf-8") as f:
            result = json.loads(f.read())
        elapsed = time.perf_counter() - start
        del result
        return elapsed

    harness.compare("total_count records, 100k-file report vs json.loads", lambda: handler.total_count(ROOT),
                    json_loads, target=1.5)


def _tree():
    path = os.path.join(harness.CACHE, "linetally-tree-20k")
    done = os.path.join(path, ".bench-ready")
    if os.path.exists(done):
        return path
    subprocess.run(["rm", "-rf", path], check=True)
    bodies = {".c": "/* c */\nint f(void) {\n\n  return 1;\n}\n", ".py": "# p\ndef f():\n\n    return 1\n",
              ".java": "// j\nclass A {\n\n  int f() { return 1; }\n}\n", ".js": "// j\nfunction f() {\n\n  return 1;\n}\n",
              ".go": "// g\npackage a\n\nfunc f() int { return 1 }\n", ".sh": "# s\necho a\n\necho b\n"}
    exts = sorted(bodies)
    for i in range(TREE_FILES):
        ext = exts[i % len(exts)]
        d = os.path.join(path, "mod_%02d" % (i % 40), "pkg_%03d" % (i % 400))
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "file_%05d%s" % (i, ext)), "w") as f:
            f.write(bodies[ext] + "x = %d\n" % i if ext == ".py" else bodies[ext] + "\n" * (i % 3))
    open(done, "w").close()
    return path


def _share_of_cloc():
    tree = _tree()
    task = os.path.join(harness.CACHE, "linetally", "task-tree")
    os.makedirs(task, exist_ok=True)
    handler = TimedRun(task)
    shares, totals, runs = [], [], []
    for _ in range(3):
        start = time.perf_counter()
        result = handler.total_count(tree)
        total = time.perf_counter() - start
        assert len(result) == TREE_FILES
        runs.append(handler.run_seconds)
        totals.append(total)
        shares.append((total - handler.run_seconds) / handler.run_seconds)
    cmd = " ".join(["cloc", tree, "--by-file", "--skip-uniqueness", "--json", "--quiet", "--read-binary-files",
                    "--config=/dev/null", "--out=/dev/null"])
    bare = harness.bare(cmd)
    share = statistics.median(shares)
    print(f"{'total_count, 20k-file tree: module share of the cloc run':60s} module {statistics.median(totals):8.3f}s"
          f"  cloc run {statistics.median(runs):8.3f}s  share {share * 100:5.2f}%  bare {bare:8.3f}s"
          f"  target < 3% {'ok' if share < 0.03 else 'MISSED'}", flush=True)


def main():
    _records_vs_json()
    _share_of_cloc()


if __name__ == "__main__":
    main()
