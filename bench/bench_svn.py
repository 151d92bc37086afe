"""Subversion driver: log() of 10k revisions and blame() of a 50k-line file against the runner floor of
the same svn command (`svn log -v`, `svn blame -v`) over file://; clean() of a working copy holding
a few thousand unversioned files against `svn cleanup --remove-unversioned`, the tool doing the same job.

The repositories are loaded once from generated dumps and cached under /tmp/bench-cache: 10k revisions
touching one or two files each with multi-line messages, and a 50k-line file rewritten in a scattered
share of its lines by 6 revisions of five authors.
"""
import os
import subprocess

import harness
from src import _cvcsdriver  # noqa: E402
from src._scmbase import ScmParmes  # noqa: E402

REVISIONS = 10_000
LINES = 50_000
BLAME_REVISIONS = 6
AUTHORS = ["ann", "bob.builder", "carla-longname", "dan", "eve"]


def _props(items):
    out = b""
    for key, value in items:
        out += b"K %d\n%s\nV %d\n%s\n" % (len(key), key, len(value), value)
    return out + b"PROPS-END\n"


def _revision(n, author, message):
    date = b"2024-01-01T00:00:00.000000Z" if n == 0 else b"2024-%02d-%02dT%02d:%02d:%02d.000000Z" % (
        1 + n // 100000 % 12, 1 + n // 3600 % 28, n // 60 % 24, n % 60, n % 59)
    items = [(b"svn:author", author), (b"svn:date", date), (b"svn:log", message)] if n else [(b"svn:date", date)]
    props = _props(items)
    return b"Revision-number: %d\nProp-content-length: %d\nContent-length: %d\n\n%s\n" % (n, len(props), len(props), props)


def _file_node(path, action, text):
    props = _props([])
    return (b"Node-path: %s\nNode-kind: file\nNode-action: %s\nProp-content-length: %d\nText-content-length: %d\n"
            b"Content-length: %d\n\n%s%s\n\n" % (path, action, len(props), len(text), len(props) + len(text), props, text))


def _dir_node(path):
    props = _props([])
    return b"Node-path: %s\nNode-kind: dir\nNode-action: add\nProp-content-length: %d\nContent-length: %d\n\n%s\n\n" % (
        path, len(props), len(props), props)


def _log_dump():
    out = [b"SVN-fs-dump-format-version: 2\n\n", _revision(0, b"", b"")]
    out.append(_revision(1, b"ann", b"layout"))
    out.append(_dir_node(b"trunk"))
    for k in range(20):
        out.append(_file_node(b"trunk/f%02d.txt" % k, b"add", b"start\n"))
    for n in range(2, REVISIONS + 1):
        message = b"change %d\n\nDetails of change %d\nacross lines" % (n, n)
        out.append(_revision(n, AUTHORS[n % len(AUTHORS)].encode(), message))
        for k in {n % 20, (n * 7) % 20}:
            out.append(_file_node(b"trunk/f%02d.txt" % k, b"change", b"content %d\n" % n))
    return b"".join(out)


def _blame_dump():
    lines = [b"line %06d: int value_%d = compute(%d);\n" % (i, i, i) for i in range(LINES)]
    out = [b"SVN-fs-dump-format-version: 2\n\n", _revision(0, b"", b"")]
    for n in range(1, BLAME_REVISIONS + 1):
        if n > 1:
            for i in range(n, LINES, 7 + n):
                lines[i] = b"line %06d: changed in revision %d;\n" % (i, n)
        out.append(_revision(n, AUTHORS[n % len(AUTHORS)].encode(), b"revision %d" % n))
        if n == 1:
            out.append(_dir_node(b"trunk"))
        out.append(_file_node(b"trunk/big.txt", b"add" if n == 1 else b"change", b"".join(lines)))
    return b"".join(out)


def cached_svn_repository(name, dump_fn):
    path = os.path.join(harness.CACHE, name)
    done = os.path.join(path, "bench-ready")
    if not os.path.exists(done):
        subprocess.run(["rm", "-rf", path], check=True)
        os.makedirs(harness.CACHE, exist_ok=True)
        subprocess.run(["svnadmin", "create", path], check=True)
        subprocess.run(["svnadmin", "load", "-q", path], input=dump_fn(), check=True, stdout=subprocess.DEVNULL)
        open(done, "w").close()
    return "file://" + path


def driver_for(url, dst=None):
    return _cvcsdriver.CvcsDriver(ScmParmes(url=url, dst=dst), stdout_filepath=None, stderr_filepath=None)


def locale_env():
    env = dict(os.environ)
    env.update(LC_ALL="en_US.UTF-8", LANGUAGE="en_US.en")
    return env


CLEAN_DIRS = 40
CLEAN_FILES = 100


def _clean_compare(url, work):
    """clean() of a working copy reached through a link in its own ancestors (whole, and through an
    absolute path below it), CLEAN_DIRS x CLEAN_FILES unversioned files and as many unversioned
    directories made afresh before every run."""
    real = os.path.join(work, "real")
    os.makedirs(real)
    os.symlink("real", os.path.join(work, "lnk"))
    wc = os.path.join(work, "lnk", "wc")
    subprocess.run(["svn", "checkout", "-q", url, wc], check=True)
    for d in range(CLEAN_DIRS):
        os.mkdir(os.path.join(wc, "d%02d" % d))
    subprocess.run(["svn", "add", "-q"] + ["d%02d" % d for d in range(CLEAN_DIRS)], cwd=wc, check=True)

    def junk():
        for d in range(CLEAN_DIRS):
            base = os.path.join(wc, "d%02d" % d)
            for f in range(CLEAN_FILES):
                open(os.path.join(base, "u%03d.txt" % f), "w").close()
            os.makedirs(os.path.join(base, "build", "obj"))
            open(os.path.join(base, "build", "obj", "x.txt"), "w").close()

    def cleaned(call):
        def run():
            call()
            assert sorted(os.listdir(os.path.join(wc, "d00"))) == []
        return run

    driver = driver_for(url, wc)
    cmd = ["svn", "cleanup", "--remove-unversioned"]
    floor = lambda: harness.runner_floor(cmd, cwd=wc)  # noqa: E731
    bare = lambda: harness.bare(" ".join(cmd), cwd=wc)  # noqa: E731
    entries = CLEAN_DIRS * (CLEAN_FILES + 1)
    harness.compare("clean() %d unversioned entries vs svn cleanup --remove-unversioned" % entries,
                    cleaned(driver.clean), floor, bare, repeat=7, before=junk)
    harness.compare("clean(<abs path through the link>) the same", cleaned(lambda: driver.clean(wc)), floor, bare,
                    repeat=7, before=junk)


def main():
    with harness.work_directory("svn-clean") as work:
        url = "file://" + os.path.join(work, "repo")
        subprocess.run(["svnadmin", "create", os.path.join(work, "repo")], check=True)
        subprocess.run(["svn", "mkdir", "-q", "-m", "trunk", url + "/trunk"], check=True)
        _clean_compare(url + "/trunk", work)

    url = cached_svn_repository("svn-log-10k", _log_dump) + "/trunk"
    driver = driver_for(url)
    logs = driver.log(url)
    assert len(logs) == REVISIONS and logs[0].message == "change %dDetails of change %dacross lines" % (
        REVISIONS, REVISIONS)
    cmd = ["svn", "log", "-v", "--non-interactive", "'%s'@" % url]
    floor = lambda: harness.runner_floor(cmd, env=locale_env())  # noqa: E731
    bare = lambda: harness.bare(" ".join(cmd) + " > /dev/null", env=locale_env())  # noqa: E731
    harness.compare("log() 10k revisions vs svn log -v", lambda: driver.log(url), floor, bare, 1.2, repeat=7)

    url = cached_svn_repository("svn-blame-50k-6", _blame_dump) + "/trunk/big.txt"
    infos = driver.blame(url)
    assert len(infos) == LINES and infos[2].revision == 2 and infos[2].author == "carla-longname"
    cmd = ["svn", "blame", "'%s'" % url, "--verbose", "--non-interactive"]
    floor = lambda: harness.runner_floor(cmd, env=locale_env())  # noqa: E731
    bare = lambda: harness.bare(" ".join(cmd) + " > /dev/null", env=locale_env())  # noqa: E731
    harness.compare("blame() 50k lines vs svn blame -v", lambda: driver.blame(url), floor, bare, 1.1, repeat=7)


if __name__ == "__main__":
    main()
