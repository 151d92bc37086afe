"""The cost of the entries every git run of the Git driver carries in its own environment.

Side by side in one process, alternating: `git rev-parse HEAD` through the runner with the process's
own environment (the floor), the same command with the environment the driver hands that run (the
floor with its entries), and the driver's own `latest_revision`, which runs that command.

ENTRIES_FROM=<stage directory> adds a fourth: the same command with the environment another build of
the driver hands the run (asked of that build in a child process), so the entries of two builds (one
before a change, one after) are timed side by side.
"""
import json
import os
import statistics
import subprocess
import sys

import harness

ROUNDS = 300


def _stream():
    return (b"blob\nmark :1\ndata 2\nx\n"
            b"commit refs/heads/master\ncommitter Bench <b@e> 1700000000 +0000\ndata 6\nbench\n"
            b"M 100644 :1 x.txt\n\n")


def _repository():
    return harness.cached_repository("one-commit", _stream, after=[["symbolic-ref", "HEAD", "refs/heads/master"]])


def drivers_environment(path):
    """The environment the driver hands its `latest_revision` run in `path`."""
    seen = []
    real = harness._dvcsdriver.SubProcController

    def recording(cmd, **kwargs):
        seen.append((cmd, kwargs.get("env")))
        return real(cmd, **kwargs)
    harness._dvcsdriver.SubProcController = recording
    try:
        harness.driver_for(path).latest_revision
    finally:
        harness._dvcsdriver.SubProcController = real
    (cmd, env), = seen
    return cmd, env


def other_builds_environment(stage, path):
    """The same, asked of the build staged in `stage`."""
    out = subprocess.run([sys.executable, os.path.abspath(__file__), "--print-environment", path],
                         env=dict(os.environ, STAGE_DIR=stage), capture_output=True, text=True, check=True)
    return json.loads(out.stdout)


def entries(env):
    """(names added or changed, names removed) against the process's environment."""
    changed = sum(1 for k, v in env.items() if os.environ.get(k) != v)
    return changed, sum(1 for k in os.environ if k not in env)


def main():
    path = _repository()
    cmd, env = drivers_environment(path)
    variants = {"floor": lambda: harness.runner_floor(cmd, cwd=path),
                "floor with the driver's entries": lambda: harness.runner_floor(cmd, cwd=path, env=env)}
    other = os.environ.get("ENTRIES_FROM")
    if other:
        other_env = other_builds_environment(other, path)
        variants["floor with the entries of " + other] = lambda: harness.runner_floor(cmd, cwd=path, env=other_env)
    driver = harness.driver_for(path)
    variants["latest_revision"] = lambda: harness.timed(lambda: driver.latest_revision)

    times = {name: [] for name in variants}
    for fn in variants.values():
        fn()  # warm up
    for _ in range(ROUNDS):
        for name, fn in variants.items():
            times[name].append(fn())
    floor = statistics.median(times["floor"])
    print("git rev-parse HEAD through the runner, medians of %d alternating runs" % ROUNDS)
    print("driver's entries: %d added or changed, %d removed" % entries(env))
    if other:
        print("entries of %s: %d added or changed, %d removed" % ((other,) + entries(other_env)))
    for name, samples in times.items():
        m = statistics.median(samples)
        print("  %-60s %.2f ms  %.3fx" % (name, m * 1000, m / floor))


if __name__ == "__main__":
    if sys.argv[1:2] == ["--print-environment"]:
        print(json.dumps(drivers_environment(sys.argv[2])[1]))
    else:
        main()
