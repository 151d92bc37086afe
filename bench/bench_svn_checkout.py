"""Subversion driver: checkout() of a 20k-file repository over file:// and info() of a working copy,
each against the same svn command run through the same runner with do-nothing callbacks.

The repository is loaded once from a generated dump file and cached under /tmp/bench-cache.
"""
import os
import shutil
import statistics
import subprocess

import harness

DIRS, FILES_PER_DIR = 200, 100   # 20k files
REPEAT = 5


def _dump():
    out = [b"SVN-fs-dump-format-version: 2\n\n",
           b"Revision-number: 0\nProp-content-length: 10\nContent-length: 10\n\nPROPS-END\n\n"]
    props = b"K 7\nsvn:log\nV 5\nbench\nK 10\nsvn:author\nV 5\nbench\nK 8\nsvn:date\nV 27\n2024-01-02T03:04:05.000000Z\nPROPS-END\n"
    out.append(b"Revision-number: 1\nProp-content-length: %d\nContent-length: %d\n\n%s\n" % (len(props), len(props), props))

    def node(path, kind, text=None):
        head = b"Node-path: %s\nNode-kind: %s\nNode-action: add\n" % (path.encode(), kind)
        if text is None:
            return head + b"Prop-content-length: 10\nContent-length: 10\n\nPROPS-END\n\n"
        return head + (b"Prop-content-length: 10\nText-content-length: %d\nContent-length: %d\n\nPROPS-END\n%s\n"
                       % (len(text), len(text) + 10, text))
    out.append(node("trunk", b"dir"))
    for d in range(DIRS):
        out.append(node("trunk/dir%03d" % d, b"dir"))
        for f in range(FILES_PER_DIR):
            out.append(node("trunk/dir%03d/file%03d.c" % (d, f), b"file", b"int v%d_%d;\n" % (d, f)))
    return b"".join(out)


def repository():
    path = os.path.join(harness.CACHE, "svn20k")
    done = os.path.join(path, "bench-ready")
    if not os.path.exists(done):
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(harness.CACHE, exist_ok=True)
        subprocess.run(["svnadmin", "create", path], check=True)
        subprocess.run(["svnadmin", "load", "-q", path], input=_dump(), check=True)
        open(done, "w").close()
    return "file://" + path + "/trunk"


def bench_info(url, work):
    dst = os.path.join(work, "wc")
    d = harness.svn_driver(url, dst)
    d.checkout()
    cmd = ["svn", "info", '"%s"' % dst, "--no-auth-cache", "--non-interactive"]
    module_t, floor_t, bare_t = [], [], []
    for _ in range(41):
        module_t.append(harness.timed(d.info))
        floor_t.append(harness.runner_floor(cmd, env=harness.svn_env()))
        bare_t.append(harness.bare(" ".join(cmd), env=harness.svn_env()))
    m, f, b = (statistics.median(x) for x in (module_t, floor_t, bare_t))
    added = (m - f) * 1000
    print(f"{'info() of a working copy':60s} module {m:8.3f}s  floor {f:8.3f}s  added {added:5.2f} ms"
          f"  bare {b:8.3f}s  target <= 5 ms {'ok' if added <= 5 else 'MISSED'}", flush=True)


def main():
    url = repository()
    with harness.work_directory("svn-work") as work:
        harness.svn_checkout_compare("checkout() 20k files over file://", url, os.path.join(work, "wc"), 1.15,
                                     REPEAT)
        bench_info(url, work)


if __name__ == "__main__":
    main()
