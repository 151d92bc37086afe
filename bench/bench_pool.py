"""DeferralPool: 100k trivial calls, side by side in one run with
- one started and joined threading.Thread per call: the floor of a design that starts a thread per call;
- ThreadPoolExecutor(4), the same concurrency (the default pool runs four calls at once), whose reused
  workers no thread-per-call design can come near.
Beside the wall-clock ratios, the ratio of the process's CPU time (all threads, user and system): on a
shared machine that is busy, waiting for a core inflates every thread start alike."""
import concurrent.futures
import statistics
import threading
import time

import harness  # noqa: F401  (sets up the import path of the staged modules)

import deferral_pool

CALLS = 100_000
REPEAT = 5


def noop():
    pass


def pool_run():
    pool = deferral_pool.DeferralPool()
    for _ in range(CALLS):
        pool.append(noop)
    pool.wait_for_all_callbacks_to_be_execute_and_destroy()


def executor_run():
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as executor:
        for _ in range(CALLS):
            executor.submit(noop)


def thread_per_call():
    for _ in range(CALLS):
        t = threading.Thread(target=noop, daemon=True)
        t.start()
        t.join()


def measured(fn):
    """(wall seconds, process CPU seconds) of fn()."""
    wall, cpu = time.perf_counter(), time.process_time()
    fn()
    return time.perf_counter() - wall, time.process_time() - cpu


def main():
    runs = {pool_run: [], thread_per_call: [], executor_run: []}
    pool_run()  # warm up
    for _ in range(REPEAT):
        for fn, samples in runs.items():
            samples.append(measured(fn))
    (pool, pool_cpu), (thread, thread_cpu), (executor, executor_cpu) = (
        (statistics.median(s[0] for s in samples), statistics.median(s[1] for s in samples))
        for samples in runs.values())
    for floor_name, floor, floor_cpu, target in (
            ("a started and joined Thread per call", thread, thread_cpu, 1.15),
            ("ThreadPoolExecutor(4)", executor, executor_cpu, 2)):
        ratio = pool / floor
        print(f"DeferralPool(), {CALLS} trivial calls, vs {floor_name:37s} module {pool:7.3f}s  "
              f"floor {floor:7.3f}s  ratio {ratio:5.2f}x  target <= {target}x {'ok' if ratio <= target else 'MISSED'}"
              f"  (cpu {pool_cpu:.3f}s / {floor_cpu:.3f}s = {pool_cpu / floor_cpu:.2f}x)", flush=True)


if __name__ == "__main__":
    main()
