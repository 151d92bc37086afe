"""parse_plist over 1k real-sized clang reports, against plistlib.load plus a plain Python walk."""
import os
import plistlib
import shutil
import subprocess


from harness import median_time  # noqa: E402
from tool.util import plistscan  # noqa: E402
from tests.plistscan import reference  # noqa: E402

CACHE = "/tmp/bench-cache/plistscan"
REPORTS = 1000
VARIANTS = 10

FUNCTION = """
int deref_{n}(int *p, int flag) {{
    if (flag > {n})
        p = 0;
    return *p;
}}
int divide_{n}(int a) {{
    int z = 0;
    if (a > {n})
        return a / z;
    return a;
}}
void leak_{n}(int n) {{
    char *buf = malloc(n + {n});
    if (n > 10)
        return;
    free(buf);
}}
void twice_{n}(void) {{
    char *p = malloc({n} + 1);
    free(p);
    free(p);
}}
int dead_{n}(int x) {{
    int y = x * {n};
    y = 3;
    return x;
}}
"""


def reports():
    """REPORTS report files made from VARIANTS real clang runs (cached)."""
    done = os.path.join(CACHE, "ready")
    if not os.path.exists(done):
        shutil.rmtree(CACHE, ignore_errors=True)
        os.makedirs(os.path.join(CACHE, "src"))
        os.makedirs(os.path.join(CACHE, "reports"))
        for v in range(VARIANTS):
            name = "unit%d.c" % v
            with open(os.path.join(CACHE, "src", name), "w") as f:
                f.write("#include <stdlib.h>\n" + "".join(FUNCTION.format(n=v * 10 + i) for i in range(3)))
            subprocess.run(["clang", "--analyze", name, "-o", "../reports/r%d.plist" % v],
                           cwd=os.path.join(CACHE, "src"), check=True, capture_output=True)
        for i in range(REPORTS):
            src = os.path.join(CACHE, "reports", "r%d.plist" % (i % VARIANTS))
            shutil.copy(src, os.path.join(CACHE, "reports", "copy%04d.plist" % i))
        open(done, "w").close()
    return [os.path.join(CACHE, "reports", "copy%04d.plist" % i) for i in range(REPORTS)]


def main():
    paths = reports()
    source_dir = os.path.join(CACHE, "src")
    os.chdir(source_dir)  # clang names the files relative to where it ran
    parser = plistscan.PlistParser()

    def module_call():
        return [parser.parse_plist(p, source_dir, None) for p in paths]

    def python_walk():
        return [reference.parse_plist(p, source_dir, None, plistscan.GENRES) for p in paths]

    def load_only():
        out = []
        for p in paths:
            with open(p, "rb") as f:
                out.append(plistlib.load(f))
        return out

    assert module_call() == python_walk()
    size = os.path.getsize(paths[0])
    issues = len(module_call()[0])
    m, w, l = median_time(module_call), median_time(python_walk), median_time(load_only)
    print("%d reports of %d KB, %d issues each" % (len(paths), size // 1024, issues))
    print("parse_plist %.3fs  plistlib.load + walk %.3fs  speed-up %.1fx (target >= 3x %s)"
          % (m, w, w / m, "ok" if w / m >= 3 else "MISSED"))
    print("plistlib.load alone %.3fs  speed-up over it %.1fx" % (l, l / m))


if __name__ == "__main__":
    main()
