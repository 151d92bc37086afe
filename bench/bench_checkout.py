"""checkout() of a repository with 20 submodules against the same git commands run by a shell script.

The repositories are generated with git fast-import and cached under /tmp/bench-cache. The script is
made from the commands one driver checkout ran (recorded), with only the destination changed.
"""
import itertools
import json
import os
import subprocess

import harness
from src import _dvcsdriver

SUBMODULES = 20
COMMITTER = b"committer Bench <b@e> 1700000000 +0000\n"


def _git(*args, cwd, stdin=None):
    return subprocess.run(["git", *args], cwd=cwd, input=stdin, check=True, capture_output=True).stdout


def _bare(name, files):
    """The cached bare repository `name` with one commit on master holding `files`
    ({path: (mode, bytes or commit id)}); returns its path and the commit id."""
    path = harness.cached_repository(name, lambda: _stream(files), bare=True)
    return path, _git("rev-parse", "master", cwd=path).decode().strip()


def _stream(files):
    stream, marks = [], {}
    for name, (mode, content) in files.items():
        if mode != b"160000":
            marks[name] = len(marks) + 1
            stream.append(b"blob\nmark :%d\ndata %d\n%s\n" % (marks[name], len(content), content))
    stream.append(b"commit refs/heads/master\n" + COMMITTER + b"data 6\nbench\n")
    for name, (mode, content) in files.items():
        ref = content if mode == b"160000" else b":%d" % marks[name]
        stream.append(b"M %s %s %s\n" % (mode, ref, name.encode()))
    return b"".join(stream) + b"\n"


def _remotes(root):
    """top.git with SUBMODULES submodules libs/subNN (file:// URLs) below the cache folder `root`;
    returns the URL of top.git."""
    files = {"README.md": (b"100644", b"# top\n"), "src/main.c": (b"100644", b"int main(void) { return 0; }\n")}
    gitmodules = []
    for i in range(SUBMODULES):
        name = "sub%02d" % i
        bare, commit = _bare(os.path.join(root, name + ".git"),
                             {"%s.c" % name: (b"100644", b"int %s;\n" % name.encode()),
                              "include/%s.h" % name: (b"100644", b"extern int %s;\n" % name.encode())})
        files["libs/" + name] = (b"160000", commit.encode())
        gitmodules.append('[submodule "libs/%s"]\n\tpath = libs/%s\n\turl = file://%s\n' % (name, name, bare))
    files[".gitmodules"] = (b"100644", "".join(gitmodules).encode())
    top, _ = _bare(os.path.join(root, "top.git"), files)
    return "file://" + top


def _driver(url, dst):
    return harness.driver_for(dst, url=url)


def _recorded_checkout(url, dst):
    """The (command line, cwd) of every run of one checkout."""
    calls = []
    real = _dvcsdriver.SubProcController

    def recording(cmd, **kwargs):
        calls.append((" ".join(cmd), kwargs.get("cwd")))
        return real(cmd, **kwargs)

    _dvcsdriver.SubProcController = recording
    try:
        _driver(url, dst).checkout()
    finally:
        _dvcsdriver.SubProcController = real
    return calls


def _all_git_processes(url, dst):
    """Every git process one checkout starts, its own children included (trace2 start events)."""
    trace = dst + ".trace"
    os.environ["GIT_TRACE2_EVENT"] = trace
    try:
        _driver(url, dst).checkout()
    finally:
        del os.environ["GIT_TRACE2_EVENT"]
    with open(trace) as fh:
        return sum(1 for line in fh if json.loads(line).get("event") == "start")


def main():
    # git refuses file:// submodules unless told otherwise; this process and its children only.
    os.environ.update({"GIT_CONFIG_COUNT": "1", "GIT_CONFIG_KEY_0": "protocol.file.allow",
                       "GIT_CONFIG_VALUE_0": "always"})
    url = _remotes("checkout-20-submodules")
    with harness.work_directory("checkout-work") as work:
        _compare_checkouts(url, work)


def _compare_checkouts(url, work):
    numbers = itertools.count()

    def fresh():
        return os.path.join(work, "wc%03d" % next(numbers))

    template_dst = fresh()
    calls = _recorded_checkout(url, template_dst)
    assert len(os.listdir(os.path.join(template_dst, "libs", "sub19"))) > 1
    print("git commands run by checkout(): %d; git processes in all (trace2): %d"
          % (len(calls), _all_git_processes(url, fresh())), flush=True)

    def script_for(dst):
        lines = ["cd '%s' && %s" % ((cwd or work).replace(template_dst, dst), line.replace(template_dst, dst))
                 for line, cwd in calls]
        return "\n".join(lines) + "\n"

    def shell_script():
        script = script_for(fresh())
        return harness.timed(lambda: subprocess.run(["/bin/sh", "-c", script], stdout=subprocess.DEVNULL,
                                                    stderr=subprocess.DEVNULL, check=True))

    def through_runner():
        dst = fresh()
        return harness.timed(lambda: [harness.runner_floor([line.replace(template_dst, dst)],
                                                           cwd=(cwd or work).replace(template_dst, dst))
                                      for line, cwd in calls])

    def module_call():
        _driver(url, fresh()).checkout()

    harness.compare("checkout() 20 submodules vs shell script", module_call, shell_script, None, 1.2)
    harness.compare("checkout() 20 submodules vs same commands via runner", module_call, through_runner)


if __name__ == "__main__":
    main()
