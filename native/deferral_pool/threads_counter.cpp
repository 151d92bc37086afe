// _ThreadsCounter: counts running executors, holds the dispatcher back at the limit, and, when a
// maximum is given, moves the limit by one step after each batch of completions.
#include "pool.hpp"
#include "../common/py_args.hpp"
#include "../common/pyclass.hpp"

namespace deferral_pool {

namespace {

// counter_lock is the RLock made by __init__, also the lock of the event condition, so every step
// and every wait goes through the same lock.
Ref lock_of(PyObject* self) { return get(self, names().counter_lock); }

// Every step takes the re-entrant counter_lock itself, also when plus_one or minus_one call it.
Ref update(PyObject* self, PyObject* field, PyObject* value) {
    // Taken even when the caller already holds it; the RLock lets plus_one and minus_one nest
    // these calls.
    Held held(lock_of(self));
    set(self, field, value);
    // Returns the value just set, with a reference of its own.
    return Ref::borrow(value);
}

Ref add(PyObject* a, PyObject* b) { return Ref::take(PyNumber_Add(a, b)); }

// Python's sum(): addition in list order, starting from the int 0.
Ref sum_of(PyObject* durations) {
    // Starting from int 0 makes an empty list sum to 0; [0.5, 0.25] gives 0 + 0.5 + 0.25 = 0.75.
    Ref total = Ref::take(PyLong_FromLong(0));
    Ref it = Ref::take(PyObject_GetIter(durations));
    while (PyObject* item = PyIter_Next(it.get())) {
        Ref d = Ref::steal(item);
        total = add(total.get(), d.get());
    }
    // PyIter_Next returns null both at the end and on an error; only the set error tells them
    // apart.
    if (PyErr_Occurred()) throw py::error_already_set();
    return total;
}

Ref format(const char* fmt, PyObject* value) {
    Ref text = Ref::take(PyUnicode_FromString(fmt));
    // The value goes in a one-element tuple, so a tuple value is formatted whole rather than
    // spread over the format.
    Ref args = Ref::take(PyTuple_Pack(1, value));
    return Ref::take(PyUnicode_Format(text.get(), args.get()));
}

void print_batch(PyObject* self, PyObject* durations, PyObject* total) {
    const Names& n = names();
    Ref count = Ref::take(PyLong_FromSsize_t(PyObject_Size(durations)));
    Ref running = get(self, n.running_count);
    Ref cursor = get(self, n.cursor_size);
    // print gets one tuple, so the line shows the tuple's repr of the four strings.
    Ref line = Ref::take(PyTuple_Pack(4, format("sum(durations): %s", total).get(),
                                      format("len(durations): %s", count.get()).get(),
                                      format("running_count: %s", running.get()).get(),
                                      format("cursor_size: %s", cursor.get()).get()));
    // The builtin print, not a write to sys.stdout: without a stdout it writes nothing rather than fail
    // the completion half-way.
    Ref builtins = Ref::take(PyImport_ImportModule("builtins"));
    Ref print = Ref::take(PyObject_GetAttrString(builtins.get(), "print"));
    Ref::take(PyObject_CallOneArg(print.get(), line.get()));
}

// `field` + 1 or - 1 under the lock, through the matching __update_*__ method; returns its result.
Ref step_running(PyObject* self, bool up) {
    const Names& n = names();
    // The read and the write happen under one hold, so a concurrent minus_one cannot slip between
    // them and lose a step.
    Held held(lock_of(self));
    Ref value = get(self, n.running_count);
    Ref next = Ref::take(up ? PyNumber_Add(value.get(), n.one) : PyNumber_Subtract(value.get(), n.one));
    return call_method(self, n.update_running_count, next.get());
}

Ref step_cursor(PyObject* self, bool up) {
    const Names& n = names();
    Held held(lock_of(self));
    Ref value = get(self, n.cursor_size);
    Ref next = Ref::take(up ? PyNumber_Add(value.get(), n.one) : PyNumber_Subtract(value.get(), n.one));
    // Upward steps are bounded by max_size with <=, downward by min_size with >=: with cursor 8
    // and max_size 8, 9 is refused and cursor_size stays 8.
    Ref bound = get(self, up ? n.max_size : n.min_size);
    if (compare(next.get(), bound.get(), up ? Py_LE : Py_GE)) call_method(self, n.update_cursor_size, next.get());
    // Returns cursor_size whether or not it moved.
    return get(self, n.cursor_size);
}

Ref plus_one(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    common::no_arguments("_ThreadsCounter.plus_one", args, nargs, kwnames);
    const Names& n = names();
    Held held(lock_of(self));
    Ref running = call_method(self, n.running_count_plus_one);
    // running_count already counts this executor; with cursor_size 5, a new count of 4 gives 5,
    // not above 5, and proceeds, while 5 gives 6 and waits, so four run at once.
    Ref next = add(running.get(), n.one);
    Ref cursor = get(self, n.cursor_size);
    if (compare(next.get(), cursor.get(), Py_GT)) {
        // One completion is enough; the values are not tested again afterwards.
        Ref noted = get(self, n.completed_count);
        Ref event = get(self, n.event);
        while (compare(get(self, n.completed_count).get(), noted.get(), Py_EQ)) call_method(event.get(), n.wait);
    }
    // Read again, so a completion during the wait is reflected.
    return get(self, n.running_count);
}

Ref minus_one(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    py::object keep;
    PyObject* duration = common::one_argument("_ThreadsCounter.minus_one", "duration", args, nargs, kwnames, keep);
    const Names& n = names();
    Held held(lock_of(self));
    // running_count falls and completed_count rises before the notify, all under the lock, so a
    // woken plus_one sees both.
    call_method(self, n.running_count_minus_one);
    Ref completed = get(self, n.completed_count);
    set(self, n.completed_count, add(completed.get(), n.one).get());
    Ref event = get(self, n.event);
    // notify_all wakes every waiting plus_one; each of them needs only this one completion to go
    // on.
    if (has_waiters(event.get())) call_method(event.get(), n.notify_all);
    // Without max_size no durations are kept and cursor_size never moves.
    if (get(self, n.max_size).is_none()) return get(self, n.running_count);

    Ref durations = get(self, n.durations);
    call_method(durations.get(), n.append, duration);
    const Py_ssize_t size = PyObject_Size(durations.get());
    if (size < 0) throw py::error_already_set();
    Ref count = Ref::take(PyLong_FromSsize_t(size));
    Ref cursor = get(self, n.cursor_size);
    // A batch ends once it holds cursor_size durations: with cursor_size 5 and thread_duration 1,
    // five runs totalling 3.2 are under 5 × 1 and step the limit up; a total of 5.0 steps it down,
    // clamped at min_size.
    if (compare(count.get(), cursor.get(), Py_GE)) {
        Ref total = sum_of(durations.get());
        if (truth(get(self, n.debug).get())) print_batch(self, durations.get(), total.get());
        // Cleared before adapting, so the next batch counts from zero whatever size the limit
        // takes.
        call_method(durations.get(), n.clear);
        Ref expected =
            Ref::take(PyNumber_Multiply(get(self, n.cursor_size).get(), get(self, n.thread_duration).get()));
        call_method(self, compare(total.get(), expected.get(), Py_LT) ? n.cursor_size_plus_one
                                                                       : n.cursor_size_minus_one);
    }
    return get(self, n.running_count);
}

Ref update_cursor_size(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    py::object keep;
    PyObject* value =
        common::one_argument("_ThreadsCounter.__update_cursor_size__", "cursor_size", args, nargs, kwnames, keep);
    // Returns the value it stored.
    return update(self, names().cursor_size, value);
}

Ref update_running_count(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    py::object keep;
    PyObject* value =
        common::one_argument("_ThreadsCounter.__update_running_count__", "running_count", args, nargs, kwnames, keep);
    return update(self, names().running_count, value);
}

// One body per direction; Up picks both the name used in argument errors and the step taken.
template <bool Up>
Ref cursor_size_step(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    common::no_arguments(Up ? "_ThreadsCounter.__cursor_size_plus_one__" : "_ThreadsCounter.__cursor_size_minus_one__",
                         args, nargs, kwnames);
    return step_cursor(self, Up);
}

template <bool Up>
Ref running_count_step(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    common::no_arguments(
        Up ? "_ThreadsCounter.__running_count_plus_one__" : "_ThreadsCounter.__running_count_minus_one__", args,
        nargs, kwnames);
    return step_running(self, Up);
}

}  // namespace

void add_threads_counter(py::module_ m) {
    // A plain object base: the counter is shared state only and runs no thread of its own.
    common::PyClassBuilder cls(m, "_ThreadsCounter", py::module_::import("builtins").attr("object"),
                               "Concurrency limit of a pool: admission, completion and adaptation.");
    cls.method(
        "__init__",
        [m](py::object self, py::object min_size, py::object max_size, py::object thread_duration, py::object debug) {
            py::module_ threading = m.attr("threading");
            self.attr("debug") = debug;
            self.attr("min_size") = min_size;
            self.attr("max_size") = max_size;
            self.attr("thread_duration") = thread_duration;
            // The limit starts at its lower bound and moves only within min_size and max_size.
            self.attr("cursor_size") = min_size;
            self.attr("running_count") = 0;
            self.attr("durations") = py::list();
            self.attr("completed_count") = 0;
            // Re-entrant because plus_one and minus_one hold it while calling step methods that
            // take it again.
            self.attr("counter_lock") = threading.attr("RLock")();
            // Sharing counter_lock lets wait in plus_one drop the very lock minus_one needs to
            // record a completion.
            self.attr("event") = threading.attr("Condition")(self.attr("counter_lock"));
        },
        py::arg("min_size"), py::arg("max_size") = py::none(), py::arg("thread_duration") = 1,
        py::arg("debug") = false);

    // Called once or more per pooled call: vectorcall methods (see pool.hpp).
    cls.fast_method("plus_one", &fast<plus_one>,
                    "plus_one($self, /)\n--\n\n"
                    "Counts the executor about to start; waits for a completion while the limit is reached.")
        .fast_method("minus_one", &fast<minus_one>,
                     "minus_one($self, duration)\n--\n\n"
                     "Counts one completion and adapts the limit at the end of each batch.")
        .fast_method("__update_cursor_size__", &fast<update_cursor_size>,
                     "__update_cursor_size__($self, cursor_size)\n--\n\nSets cursor_size.")
        .fast_method("__cursor_size_plus_one__", &fast<cursor_size_step<true>>,
                     "__cursor_size_plus_one__($self, /)\n--\n\ncursor_size + 1, up to max_size.")
        .fast_method("__cursor_size_minus_one__", &fast<cursor_size_step<false>>,
                     "__cursor_size_minus_one__($self, /)\n--\n\ncursor_size - 1, down to min_size.")
        .fast_method("__update_running_count__", &fast<update_running_count>,
                     "__update_running_count__($self, running_count)\n--\n\nSets running_count.")
        .fast_method("__running_count_plus_one__", &fast<running_count_step<true>>,
                     "__running_count_plus_one__($self, /)\n--\n\nrunning_count + 1.")
        .fast_method("__running_count_minus_one__", &fast<running_count_step<false>>,
                     "__running_count_minus_one__($self, /)\n--\n\nrunning_count - 1.");
    // Ends the class's construction; its methods exist on the type from here.
    cls.finish();
}

}  // namespace deferral_pool
