"""DeferralPool (deferral_pool): queued calls, each on a daemon thread of its own, under a limit."""
import os
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.environ.get("STAGE_DIR") or os.path.join(HERE, "..", "..", "build", "stage"))

from deferral_pool import DeferralPool  # noqa: E402


def main():
    squares, lock = [], threading.Lock()

    def square(n, pause=0.01):
        time.sleep(pause)
        with lock:
            squares.append(n * n)

    pool = DeferralPool(min_threads=3)                   # up to two calls at a time (min_threads - 1)
    for n in range(6):
        pool.append(square, n, pause=0.02)               # returns at once
    pool.wait_for_all_callbacks_to_be_execute_and_destroy()   # every queued call has run
    print("results: %s" % sorted(squares))
    assert sorted(squares) == [0, 1, 4, 9, 16, 25]

    # With max_threads the limit grows while calls end within thread_duration seconds, and shrinks back
    # when they take longer. destroy() instead of the wait would drop the calls still queued.
    adaptive = DeferralPool(min_threads=2, max_threads=8, thread_duration=0.5)
    for n in range(20):
        adaptive.append(square, n)
    adaptive.wait_for_all_callbacks_to_be_execute_and_destroy()
    print("adaptive pool: %d calls run" % (len(squares) - 6))
    assert len(squares) == 26
    return 0


if __name__ == "__main__":
    sys.exit(main())
