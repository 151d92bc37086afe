"""Subversion driver: checkout() and update() of a trunk of 30 files with 20 directory externals over
file://, against the same svn command run through the same runner with do-nothing callbacks. The
driver's runs go through its Landlock launcher; the floor is plain svn.

The repository is made once with svn itself and cached under /tmp/bench-cache.
"""
import os
import shutil
import subprocess
import tempfile

import harness

EXTERNALS, LIB_FILES = 20, 5
TRUNK_DIRS, TRUNK_FILES_PER_DIR = 3, 10
REPEAT = 7
TARGET = 1.3


def _make(path):
    repo = os.path.join(path, "repo")
    subprocess.run(["svnadmin", "create", repo], check=True)
    url = "file://" + repo
    src = tempfile.mkdtemp(prefix="bench-svn-ext-")
    try:
        for d in range(TRUNK_DIRS):
            os.makedirs(os.path.join(src, "trunk", "dir%d" % d))
            for f in range(TRUNK_FILES_PER_DIR):
                with open(os.path.join(src, "trunk", "dir%d" % d, "file%02d.c" % f), "w") as out:
                    out.write("int v%d_%d;\n" % (d, f))
        for lib in range(EXTERNALS):
            os.makedirs(os.path.join(src, "libs", "lib%02d" % lib))
            for f in range(LIB_FILES):
                with open(os.path.join(src, "libs", "lib%02d" % lib, "f%d.h" % f), "w") as out:
                    out.write("#define L%d_%d\n" % (lib, f))
        subprocess.run(["svn", "import", "-q", "-m", "tree", src, url], check=True)
        wc = os.path.join(src, "wc")
        subprocess.run(["svn", "checkout", "-q", "--depth", "empty", url + "/trunk", wc], check=True)
        defs = "".join("^/libs/lib%02d ext%02d\n" % (i, i) for i in range(EXTERNALS))
        subprocess.run(["svn", "propset", "-q", "svn:externals", defs, wc], check=True)
        subprocess.run(["svn", "commit", "-q", "-m", "externals", wc], check=True)
    finally:
        shutil.rmtree(src)


def repository():
    return "file://" + os.path.join(harness.cached_input("svn-externals", _make), "repo") + "/trunk"


def bench_update(url, work):
    dst = os.path.join(work, "wc")
    shutil.rmtree(dst, ignore_errors=True)
    d = harness.svn_driver(url, dst)
    d.checkout()
    cmd = ["svn", "update", '"%s"' % dst, "--non-interactive"]
    harness.compare("update() with nothing new, same working copy", d.update,
                    lambda: harness.runner_floor(cmd, env=harness.svn_env()),
                    lambda: harness.bare(" ".join(cmd), env=harness.svn_env()), target=TARGET, repeat=3 * REPEAT)


def main():
    url = repository()
    with harness.work_directory("svn-externals-work") as work:
        harness.svn_checkout_compare("checkout() 30 files + 20 externals over file://", url,
                                     os.path.join(work, "wc"), TARGET, REPEAT)
        bench_update(url, work)


if __name__ == "__main__":
    main()
