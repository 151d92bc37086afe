"""DeferralPool: concurrency limits, order, arguments, destroy and drain, failing calls, exit."""
import gc
import os
import queue
import subprocess
import sys
import threading
import time
import weakref

import pytest

import deferral_pool
from deferral_pool import DeferralPool


def child_env():
    """A child interpreter that finds the staged module, with no other setting of ours; a sanitizer's
    preload and options stay, so the module built with it still loads there."""
    keep = {k: v for k, v in os.environ.items() if k in ("LD_PRELOAD", "PYTHONMALLOC", "ASAN_OPTIONS", "UBSAN_OPTIONS")}
    return dict(keep, PYTHONPATH=os.path.dirname(deferral_pool.__file__))


class Probe:
    """Callables that record when they run, how many run at once, and on which thread."""

    def __init__(self):
        self.lock = threading.Lock()
        self.running = 0
        self.peak = 0
        self.started = []
        self.finished = []
        self.threads = []

    def call(self, name, seconds=0.1):
        with self.lock:
            self.running += 1
            self.peak = max(self.peak, self.running)
            self.started.append(name)
            self.threads.append(threading.current_thread())
        time.sleep(seconds)
        with self.lock:
            self.running -= 1
            self.finished.append(name)


@pytest.mark.parametrize("min_threads, peak, serial", [
    (5, 4, False),   # the default: the dispatcher waits once min_threads - 1 calls run
    (4, 3, False),
    (2, 1, False),   # concurrent mode that runs one call at a time
    (1, 1, True),
    (0, 1, True),
    (-1, 1, True),
])
def test_concurrency_peak_and_start_order(min_threads, peak, serial):
    probe = Probe()
    pool = DeferralPool(min_threads=min_threads)
    for i in range(8):
        pool.append(probe.call, i)
    pool.wait_for_all_callbacks_to_be_execute_and_destroy()

    assert probe.peak == peak
    assert probe.started == list(range(8))
    assert (pool.threads_counter is None) == serial
    assert pool.callbacks_count == 8 and len(pool.executor_list) == 8
    # every call on a daemon thread of its own, never the caller's or the dispatcher's
    assert len({id(t) for t in probe.threads}) == 8
    assert all(t.daemon and t is not pool and t is not threading.main_thread() for t in probe.threads)
    if serial:
        assert probe.finished == list(range(8))


def test_default_pool_fields():
    pool = DeferralPool()
    try:
        assert isinstance(pool, threading.Thread) and pool.daemon and pool.is_alive()
        assert (pool.min_threads, pool.max_threads, pool.thread_duration, pool.debug) == (5, None, 1, False)
        counter = pool.threads_counter
        assert (counter.min_size, counter.max_size, counter.cursor_size) == (5, None, 5)
        assert isinstance(pool.pool_lock, type(threading.Lock()))
        assert isinstance(counter.counter_lock, type(threading.RLock()))
        with pytest.raises(RuntimeError):
            pool.start()
    finally:
        pool.destroy()


def test_append_passes_arguments_and_checks_callable():
    seen = []
    entities = []
    pool = DeferralPool(min_threads=1)
    pool.append(lambda *a, **k: (seen.append((a, k)), entities.append(threading.current_thread().callback_entity)),
                1, 2, x=3)
    pool.append(callback=lambda: seen.append("by keyword"))
    with pytest.raises(AssertionError) as raised:
        pool.append(5)
    assert len(raised.value.args) == 1
    reason = raised.value.args[0]
    assert type(reason) is TypeError and str(reason) == "callback must be callable."
    for args, kwargs, text in [
        ((), {}, "DeferralPool.append() missing 1 required positional argument: 'callback'"),
        ((print,), {"callback": print}, "DeferralPool.append() got multiple values for argument 'callback'"),
    ]:
        with pytest.raises(TypeError) as raised:
            pool.append(*args, **kwargs)
        assert str(raised.value) == text
    assert pool.callbacks_count == 2
    pool.wait_for_all_callbacks_to_be_execute_and_destroy()
    assert seen == [((1, 2), {"x": 3}), "by keyword"]
    entity = entities[0]
    assert type(entity) is deferral_pool._CallbackEntity and entity._fields == ("callback", "args", "kwargs")
    assert entity.args == (1, 2) and entity.kwargs == {"x": 3}


@pytest.mark.parametrize("kind", ["plain", "bounded", "subclass"])
def test_the_queue_stays_a_queue(kind, monkeypatch):
    import queue
    import types
    taken = []

    class Recording(queue.Queue):
        def get_nowait(self):
            taken.append(super().get_nowait())
            return taken[-1]

    if kind == "subclass":
        monkeypatch.setattr(deferral_pool, "queue", types.SimpleNamespace(Queue=Recording))
    gate, started, done = threading.Event(), threading.Event(), []
    pool = DeferralPool(min_threads=1)
    if kind == "bounded":
        pool.queue.maxsize = 10
    pool.append(lambda: (started.set(), gate.wait(5)))
    assert started.wait(5)
    for i in range(3):
        pool.append(done.append, i)
    assert pool.queue.qsize() == 3 and pool.queue.unfinished_tasks == 4
    gate.set()
    pool.wait_for_all_callbacks_to_be_execute_and_destroy()
    assert done == [0, 1, 2] and pool.queue.empty()
    assert len(taken) == (4 if kind == "subclass" else 0)


def test_a_host_thread_putting_on_the_queue_loses_no_task():
    # Queue's methods keep their steps whole with the queue's mutex, not with the GIL. The host thread's
    # count hands over to an append on another thread midway through each `unfinished_tasks += 1` of
    # its put(), as a thread switch there may; the append must wait for the put instead of having its
    # task counted over.
    gate = threading.Event()
    pool = DeferralPool(min_threads=1)
    pool.append(gate.wait, 10)              # the dispatcher waits on this call; the rest stay queued
    while pool.queue.qsize():
        time.sleep(0.001)
    appenders = []

    class Count(int):
        def __add__(self, other):
            if threading.current_thread() is host:
                appender = threading.Thread(target=pool.append, args=(noop,))
                appender.start()
                appender.join(0.2)
                appenders.append(appender)
            return Count(int(self) + other)

    def put_all():
        for _ in range(5):
            pool.queue.put(deferral_pool._CallbackEntity(noop, (), {}))

    pool.queue.unfinished_tasks = Count(pool.queue.unfinished_tasks)
    host = threading.Thread(target=put_all)
    host.start()
    host.join(10)
    for appender in appenders:
        appender.join(5)
    try:
        assert pool.callbacks_count == 6 and pool.queue.qsize() == 10
        assert pool.queue.unfinished_tasks == 11
        for _ in range(11):
            pool.queue.task_done()
        joined = threading.Thread(target=pool.queue.join, daemon=True)
        joined.start()
        joined.join(5)
        assert not joined.is_alive()
    finally:
        pool.destroy()
        gate.set()


@pytest.mark.skipif(not hasattr(queue.Queue, "shutdown"), reason="Queue.shutdown() is 3.13's")
def test_append_to_a_shut_down_queue_raises_as_put_does():
    pool = DeferralPool(min_threads=1)
    pool.queue.shutdown()
    with pytest.raises(queue.ShutDown):
        pool.append(noop)
    assert pool.queue.qsize() == 0 and pool.queue.unfinished_tasks == 0
    assert pool.callbacks_count == 0  # only calls the queue took are counted
    pool.destroy()


def test_destroy_returns_at_once_and_drops_waiting_calls():
    probe = Probe()
    pool = DeferralPool(min_threads=3)          # two at a time
    for i in range(6):
        pool.append(probe.call, i, 0.4)
    time.sleep(0.15)
    begin = time.monotonic()
    pool.destroy()
    assert time.monotonic() - begin < 0.1
    pool.join(5)
    assert not pool.is_alive()
    time.sleep(0.5)
    assert sorted(probe.finished) == [0, 1]    # the running two end; the waiting four never start
    pool.append(probe.call, "late")             # queued, never run, no error
    pool.wait_for_all_callbacks_to_be_execute_and_destroy()
    time.sleep(0.2)
    assert "late" not in probe.started


@pytest.mark.parametrize("case", ["busy", "idle", "after_end", "after_destroy"])
def test_drain(case):
    probe = Probe()
    pool = DeferralPool(min_threads=3)
    if case == "busy":
        for i in range(6):
            pool.append(probe.call, i, 0.05)
    if case == "after_end":
        pool.wait_for_all_callbacks_to_be_execute_and_destroy()
    if case == "after_destroy":
        for i in range(4):
            pool.append(probe.call, i, 0.3)
        time.sleep(0.1)
        pool.destroy()
    begin = time.monotonic()
    pool.wait_for_all_callbacks_to_be_execute_and_destroy()
    took = time.monotonic() - begin
    assert not pool.is_alive()
    if case == "busy":
        assert sorted(probe.finished) == list(range(6))
    if case in ("idle", "after_end"):
        assert took < 1
    if case == "after_destroy":
        time.sleep(0.4)
        assert sorted(probe.started) == [0, 1]


def test_destroy_while_the_dispatcher_waits_for_the_limit():
    probe = Probe()
    pool = DeferralPool(min_threads=2)          # one at a time; the dispatcher waits in plus_one
    for i in range(3):
        pool.append(probe.call, i, 0.3)
    time.sleep(0.1)
    pool.destroy()
    pool.join(5)
    assert not pool.is_alive()
    assert probe.started == [0]


@pytest.mark.parametrize("min_threads", [1, 2])
def test_a_raising_call_frees_its_place(min_threads, monkeypatch):
    reported = []
    monkeypatch.setattr(threading, "excepthook", lambda args: reported.append(args.exc_type))
    probe = Probe()

    def fail():
        raise ZeroDivisionError("boom")

    pool = DeferralPool(min_threads=min_threads)
    pool.append(fail)
    pool.append(probe.call, "next", 0.01)
    pool.wait_for_all_callbacks_to_be_execute_and_destroy()
    assert probe.finished == ["next"]
    assert reported == [ZeroDivisionError]
    if pool.threads_counter is not None:
        assert (pool.threads_counter.running_count, pool.threads_counter.completed_count) == (0, 2)


@pytest.mark.parametrize("min_threads", [1, 5])
def test_an_ended_call_keeps_neither_its_callable_nor_its_arguments(min_threads, monkeypatch):
    monkeypatch.setattr(threading, "excepthook", lambda args: None)

    class Value:
        pass

    class Call:
        def __init__(self, fails):
            self.fails = fails

        def __call__(self, *args, **kwargs):
            if self.fails:
                raise ValueError(args, kwargs)

    left = []
    pool = DeferralPool(min_threads=min_threads)
    for i in range(20):
        call, arg, kwarg = Call(fails=i % 5 == 0), Value(), Value()
        left += [weakref.ref(call), weakref.ref(arg), weakref.ref(kwarg)]
        pool.append(call, arg, k=kwarg)
    del call, arg, kwarg
    pool.wait_for_all_callbacks_to_be_execute_and_destroy()
    assert len(pool.executor_list) == 20
    assert all(e.callback_entity is None and not e.is_alive() for e in pool.executor_list)
    assert [r for r in left if r() is not None] == []


def noop():
    pass


def test_an_ended_executor_is_a_small_record():
    # executor_list keeps every executor for the pool's life: each must cost a small record, in memory
    # and in the collector's passes over the objects it keeps alive. Tracked per executor: itself and
    # the weak reference threading keeps to every thread; from 3.13 on also its thread handle, which
    # join() and is_alive() ask.
    per_executor = 3 if sys.version_info >= (3, 13) else 2
    def tracked():
        gc.collect()
        return len(gc.get_objects())

    warm = DeferralPool()
    warm.append(noop)
    warm.wait_for_all_callbacks_to_be_execute_and_destroy()
    before = tracked()
    pool = DeferralPool()
    for _ in range(500):
        pool.append(noop)
    pool.wait_for_all_callbacks_to_be_execute_and_destroy()
    assert (tracked() - before) / 500 < per_executor + 1
    for executor in (pool.executor_list[0], pool.executor_list[-1]):
        executor.join()
        assert not executor.is_alive() and "stopped" in repr(executor)
    # nothing of threading's is taken away: the ended executors share what they held alike
    assert len({id(e._invoke_excepthook) for e in pool.executor_list}) == 1


@pytest.mark.skipif(not os.path.exists("/proc/self/maps"), reason="counts the process's memory mappings")
def test_ended_executors_give_their_thread_stacks_back():
    # An ended thread that nobody joins keeps its stack mapped from 3.13 on; executor_list keeps every
    # executor, and the process runs out of mappings, and so of threads, after some 30k calls.
    def mappings():
        with open("/proc/self/maps") as maps:
            return sum(1 for _ in maps)

    ran = threading.Semaphore(0)
    pool = DeferralPool()
    pool.append(noop)
    pool.append(ran.release)
    assert ran.acquire(timeout=5)
    before = mappings()
    for _ in range(2000):
        pool.append(ran.release)
    for _ in range(2000):
        assert ran.acquire(timeout=10)
    grown = mappings() - before
    pool.wait_for_all_callbacks_to_be_execute_and_destroy()
    assert grown < 200     # two per unjoined thread: 4000


@pytest.mark.parametrize("linger", [0.1, 0.2, 0.3, 0.4, 0.5, 0.6])
def test_interpreter_exit_with_running_daemon_calls(linger):
    # Sleeping, spinning and short calls with arguments still churn through the dispatcher, the
    # executors and the counter when the interpreter exits and ends their threads.
    code = f"""
import sys, time, deferral_pool
def spin(*args, **kwargs):
    while True:
        sum(range(1000))
def short(x, y=None):
    time.sleep(0.001)
for min_threads in (3, 8):
    pool = deferral_pool.DeferralPool(min_threads=min_threads, max_threads=12, thread_duration=0.01)
    pool.append(time.sleep, 30)
    pool.append(spin, [min_threads], k={{"a": 1}})
    for i in range(2000):
        pool.append(short, (i,), y=[i])
serial = deferral_pool.DeferralPool(min_threads=1)
for i in range(2000):
    serial.append(short, i)
time.sleep({linger})
print("leaving")
"""
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60,
                          env=child_env())
    assert done.returncode == 0, done.stderr
    assert done.stdout == "leaving\n" and done.stderr == ""


def test_optimised_interpreter_queues_anything():
    code = ("import deferral_pool; p = deferral_pool.DeferralPool(min_threads=1); p.append(5); "
            "print(p.callbacks_count)")
    done = subprocess.run([sys.executable, "-O", "-c", code], capture_output=True, text=True, timeout=60,
                          env=child_env())
    assert done.stdout == "1\n"
