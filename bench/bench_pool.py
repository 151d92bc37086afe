"""DeferralPool: per-callback overhead of 100k trivial calls against ThreadPoolExecutor with the same
concurrency (the default pool runs four calls at once)."""
import concurrent.futures
import time

from harness import compare  # noqa: F401  (sets up the import path of the staged modules)

import deferral_pool

CALLS = 100_000


def noop():
    pass


def pool_run():
    pool = deferral_pool.DeferralPool()
    for _ in range(CALLS):
        pool.append(noop)
    pool.wait_for_all_callbacks_to_be_execute_and_destroy()


def executor_run():
    start = time.perf_counter()
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as executor:
        for _ in range(CALLS):
            executor.submit(noop)
    return time.perf_counter() - start


def thread_per_call():
    """What dominates the pool: one started (and joined) daemon thread per call."""
    import threading
    start = time.perf_counter()
    for _ in range(CALLS):
        t = threading.Thread(target=noop, daemon=True)
        t.start()
        t.join()
    return time.perf_counter() - start


def main():
    compare(f"DeferralPool(), {CALLS} trivial calls, vs ThreadPoolExecutor(4)", pool_run, executor_run,
            bare_call=thread_per_call, target=2, repeat=3)
