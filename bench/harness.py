"""Side-by-side timing for the benchmarks: the module's call against the runner floor.

The floor is the same git command run through the same process runner with callbacks that do
nothing; the bare tool with output to /dev/null is reported beside it for context. Machines are
shared and noisy, so every figure is the median of several alternating runs in one process.
"""
import contextlib
import os
import shutil
import statistics
import subprocess
import sys
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STAGE = os.environ.get("STAGE_DIR", os.path.join(REPO, "build", "stage"))
sys.path.insert(0, STAGE)
sys.path.append(REPO)  # the tests' reference readers, which some benchmarks time against

from src import _cvcsdriver, _dvcsdriver, subprocc  # noqa: E402  (the staged module and runner stand-in)
from src._scmbase import ScmParmes  # noqa: E402

CACHE = "/tmp/bench-cache"


def cached_repository(name, stream_bytes_fn, after=(), bare=False):
    """The repository CACHE/name, made once: `git init`, `git fast-import` of stream_bytes_fn(), then
    `git *args` for every args in `after`. A marker written last tells a finished one from one cut short,
    which is built again. A bare one starts on master. Returns the path."""
    path = os.path.join(CACHE, name)
    done = os.path.join(path, "bench-ready") if bare else os.path.join(path, ".git", "bench-ready")
    if os.path.exists(done):
        return path
    subprocess.run(["rm", "-rf", path], check=True)
    os.makedirs(path)
    init = ["git", "init", "-q", "--bare", "--initial-branch=master"] if bare else ["git", "init", "-q"]
    subprocess.run(init + [path], check=True)
    subprocess.run(["git", "fast-import", "--quiet"], cwd=path, input=stream_bytes_fn(), check=True)
    for args in after:
        subprocess.run(["git", *args], cwd=path, check=True)
    open(done, "w").close()
    return path


def cached_input(name, make):
    """The directory CACHE/name, made once by make(path). A marker written last tells a finished one from
    one cut short, which is made again. Returns the path."""
    path = os.path.join(CACHE, name)
    done = os.path.join(path, ".bench-ready")
    if os.path.exists(done):
        return path
    subprocess.run(["rm", "-rf", path], check=True)
    os.makedirs(path)
    make(path)
    open(done, "w").close()
    return path


@contextlib.contextmanager
def work_directory(name):
    """A new, empty directory under the cache for one benchmark's working copies, removed afterwards."""
    work = os.path.join(CACHE, name)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    try:
        yield work
    finally:
        shutil.rmtree(work, ignore_errors=True)


def driver_for(path, url=""):
    """A driver on the working copy at `path`, without log files."""
    return _dvcsdriver.DvcsDriver(ScmParmes(url=url, dst=path), stdout_filepath=None, stderr_filepath=None)


def svn_driver(url, dst):
    """A Subversion driver on `dst` for `url`, without log files."""
    return _cvcsdriver.CvcsDriver(ScmParmes(url=url, dst=dst), stdout_filepath=None, stderr_filepath=None)


def svn_env():
    """The environment the Subversion driver gives its checkout, update and info runs."""
    e = dict(os.environ)
    e.update(LC_ALL="en_US.UTF-8", LANGUAGE="en_US.en")
    return e


def svn_checkout_compare(name, url, dst, target, repeat):
    """checkout() of `url` into a fresh `dst` against the same svn command through the runner."""
    cmd = ["svn", "checkout", '"%s"' % url, '"%s"' % dst, "--non-interactive"]
    compare(name, lambda: svn_driver(url, dst).checkout(), lambda: runner_floor(cmd, env=svn_env()),
            lambda: bare(" ".join(cmd), env=svn_env()), target=target, repeat=repeat,
            before=lambda: shutil.rmtree(dst, ignore_errors=True))
    shutil.rmtree(dst, ignore_errors=True)


def runner_floor(cmd, cwd=None, env=None):
    """Seconds to run `cmd` (a token list) through the runner with do-nothing callbacks."""
    start = time.perf_counter()
    subprocc.SubProcController(
        cmd, cwd=cwd, env=env,
        stdout_line_callback=lambda line: None,
        stderr_line_callback=lambda line, buf: None, stderr_line_buffer={},
        stdout_filepath=None, stderr_filepath=None, print_enable=False,
    ).wait()
    return time.perf_counter() - start


def bare(cmd_line, cwd=None, env=None):
    """Seconds to run a shell command line with its output to /dev/null."""
    start = time.perf_counter()
    subprocess.run(cmd_line, shell=True, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def timed(fn):
    """Seconds fn() takes. Its result is released after the clock stops: freeing what the caller
    holds is the caller's cost, whenever it drops it."""
    start = time.perf_counter()
    result = fn()
    elapsed = time.perf_counter() - start
    del result
    return elapsed


def median_time(fn, repeat=7):
    """Median seconds of `repeat` runs of fn(), each timed as `timed` does."""
    return statistics.median(timed(fn) for _ in range(repeat))


def compare(name, module_call, floor_call, bare_call=None, target=None, repeat=None, before=None):
    """Runs the three alternately `repeat` times and prints one row; returns the ratio.

    Without `repeat`, calls shorter than a quarter second run 21 times: at tens of milliseconds a
    process start's scheduling noise is a large share of one sample. `before`, when given, runs
    untimed before every call (e.g. to remove what the previous one checked out).
    """
    prepare = before or (lambda: None)
    module_t, floor_t, bare_t = [], [], []
    prepare()
    if repeat is None:
        repeat = 21 if timed(module_call) < 0.25 else 5  # also warms the caches
    else:
        module_call()  # warm caches once
    for _ in range(repeat):
        prepare()
        module_t.append(timed(module_call))
        prepare()
        floor_t.append(floor_call())
        if bare_call is not None:
            prepare()
            bare_t.append(bare_call())
    m, f = statistics.median(module_t), statistics.median(floor_t)
    ratio = m / f if f else float("inf")
    row = f"{name:60s} module {m:8.3f}s  floor {f:8.3f}s  ratio {ratio:5.2f}x"
    if bare_t:
        row += f"  bare {statistics.median(bare_t):8.3f}s"
    if target is not None:
        row += f"  target <= {target}x {'ok' if ratio <= target else 'MISSED'}"
    print(row, flush=True)
    return ratio
