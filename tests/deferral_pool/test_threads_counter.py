"""_ThreadsCounter and _CallbackExecutor driven directly: admission, adaptation, the debug line."""
import threading
import time

import pytest

from deferral_pool import _CallbackEntity, _CallbackExecutor, _ThreadsCounter


def complete(counter, durations):
    """Reports one completion per duration; returns cursor_size after each."""
    sizes = []
    for d in durations:
        counter.minus_one(d)
        sizes.append(counter.cursor_size)
    return sizes


def test_limit_rises_to_max_then_falls_to_min():
    counter = _ThreadsCounter(3, 6, 1)
    fast = complete(counter, [0.1] * (3 + 4 + 5 + 6 + 6))
    # a batch is cursor_size completions; each fast batch raises the limit by one, up to 6
    assert fast[2] == 4 and fast[6] == 5 and fast[11] == 6 and fast[17] == 6 and fast[-1] == 6
    slow = complete(counter, [2.0] * (6 + 5 + 4 + 3))
    assert slow[5] == 5 and slow[10] == 4 and slow[14] == 3 and slow[-1] == 3
    assert counter.completed_count == len(fast) + len(slow)
    assert counter.durations == []


@pytest.mark.parametrize("min_size, max_size, thread_duration, durations, cursor", [
    (4, 6, 1, [1, 1, 1, 0.5], 5),             # 3.5 < 4 x 1: one step up
    (3, 6, 1, [1, 1, 1], 3),                  # 3 == 3 x 1 lowers, but not below min_size
    (2, 6, 0.5, [0.4, 0.5], 3),               # a float duration enters the product unchanged
    (2, 6, 0.5, [0.5, 0.5], 2),
    (3, 3, 1, [0.1] * 9, 3),                  # max equal to min: never moves
    (3, 2, 1, [5.0] * 9, 3),                  # max below min: never moves
    (3, 6, 1, [-10.0, 2, 2], 4),                # a negative duration (clock set back) counts as it is
])
def test_batch_decision(min_size, max_size, thread_duration, durations, cursor):
    counter = _ThreadsCounter(min_size, max_size, thread_duration)
    complete(counter, durations)
    assert counter.cursor_size == cursor


def test_equal_sum_lowers_the_limit():
    counter = _ThreadsCounter(2, 6, 1)
    complete(counter, [0.1, 0.1])         # 2 -> 3
    assert counter.cursor_size == 3
    complete(counter, [1, 1, 1])          # sum 3 == 3 x 1 -> 2
    assert counter.cursor_size == 2


def test_no_maximum_records_nothing(capsys):
    counter = _ThreadsCounter(5, debug=True)
    complete(counter, [0.1] * 12)
    assert (counter.cursor_size, counter.durations, counter.running_count) == (5, [], -12)
    assert capsys.readouterr().out == ""


def test_debug_line(capsys):
    counter = _ThreadsCounter(5, 5, 1, debug=True)
    counter.running_count = 9
    complete(counter, [0.5, 0.5, 0.5, 1, 1])
    complete(counter, [0.00001] * 5)
    lines = capsys.readouterr().out.splitlines()
    assert lines == [
        "('sum(durations): 3.5', 'len(durations): 5', 'running_count: 4', 'cursor_size: 5')",
        "('sum(durations): 5e-05', 'len(durations): 5', 'running_count: -1', 'cursor_size: 5')",
    ]


def test_plus_one_waits_for_one_completion():
    counter = _ThreadsCounter(3)
    assert counter.plus_one() == 1 and counter.plus_one() == 2
    returned = []
    waiter = threading.Thread(target=lambda: returned.append(counter.plus_one()), daemon=True)
    waiter.start()
    time.sleep(0.2)
    assert returned == [] and waiter.is_alive()   # 3 + 1 > 3: waits
    counter.minus_one(0.1)
    waiter.join(5)
    assert returned == [2]


def test_executor_reports_even_when_the_call_raises(monkeypatch):
    reported = []
    monkeypatch.setattr(threading, "excepthook", lambda args: reported.append(args.exc_value))
    counter = _ThreadsCounter(3, 6)
    counter.running_count = 1

    def fail(a, b=0):
        raise ValueError(a + b)

    executor = _CallbackExecutor(_CallbackEntity(fail, (1,), {"b": 2}), counter)
    executor.join(5)
    assert executor.daemon and executor.debug is False
    assert counter.running_count == 0 and counter.completed_count == 1 and len(counter.durations) == 1
    assert [str(e) for e in reported] == ["3"]

    ran = []
    _CallbackExecutor(_CallbackEntity(ran.append, ("x",), {}), None, True).join(5)
    assert ran == ["x"]


def test_debug_line_goes_through_print(monkeypatch):
    import builtins
    import sys
    printed = []
    counter = _ThreadsCounter(2, 5, 1, debug=True)
    monkeypatch.setattr(builtins, "print", lambda *a, **k: printed.append((a, k)))
    complete(counter, [0.5, 0.5])
    assert printed == [((("sum(durations): 1.0", "len(durations): 2", "running_count: -2", "cursor_size: 2"),), {})]
    # print() without a stdout (a windowless host) writes nothing; the batch still adapts the limit
    monkeypatch.undo()
    monkeypatch.setattr(sys, "stdout", None)
    complete(counter, [0.5, 0.5, 0.5])
    assert (counter.cursor_size, counter.durations, counter.running_count) == (4, [], -5)


def test_a_failing_report_keeps_the_call_error_as_context(monkeypatch):
    reported = []
    monkeypatch.setattr(threading, "excepthook", lambda args: reported.append(args.exc_value))

    class Counter:
        def minus_one(self, duration):
            raise RuntimeError("report")

    def fail():
        raise ValueError("call")

    _CallbackExecutor(_CallbackEntity(fail, (), {}), Counter()).join(5)
    assert [str(e) for e in reported] == ["report"]
    assert type(reported[0].__context__) is ValueError and str(reported[0].__context__) == "call"
    assert reported[0].__context__.__traceback__ is not None


def test_steps_go_through_the_object_and_bind_arguments_as_python_does():
    updates = []

    class Counter(_ThreadsCounter):
        def __update_running_count__(self, running_count):
            updates.append(running_count)
            return super().__update_running_count__(running_count=running_count)

    counter = Counter(3, 6)
    assert counter.plus_one() == 1 and counter.minus_one(duration=0.5) == 0
    assert updates == [1, 0] and counter.durations == [0.5]
    for call, text in [
        (counter.minus_one, "_ThreadsCounter.minus_one() missing 1 required positional argument: 'duration'"),
        (lambda: counter.plus_one(1), "_ThreadsCounter.plus_one() takes 1 positional argument but 2 were given"),
        (lambda: _CallbackExecutor(_CallbackEntity(print, (), {}), None, x=1),
         "_CallbackExecutor.__init__() got an unexpected keyword argument 'x'"),
    ]:
        with pytest.raises(TypeError) as raised:
            call()
        assert str(raised.value) == text

    ran = []
    executor = _CallbackExecutor(debug=True, threads_counter=None, callback_entity=_CallbackEntity(ran.append, (1,), {}))
    executor.join(5)
    assert ran == [1] and executor.debug is True and executor.daemon
