// DeferralPool: the public pool. Its own thread is the dispatcher; calls start in append order.
#include "pool.hpp"
#include "../../common/pyclass.hpp"

namespace deferral_pool {

namespace {

// `assert callable(callback), TypeError(...)`: skipped when the interpreter runs optimised.
void check_callable(py::handle callback) {
    if (PyCallable_Check(callback.ptr()) || py::module_::import("sys").attr("flags").attr("optimize").cast<int>() > 0)
        return;
    py::object reason = py::reinterpret_borrow<py::object>(PyExc_TypeError)("callback must be callable.");
    PyErr_SetObject(PyExc_AssertionError, reason.ptr());  // AssertionError(reason), as `assert` raises it
    throw py::error_already_set();
}

// One dispatcher pass; false once the dispatcher is to end.
bool dispatch_once(py::module_ m, py::handle self) {
    // Each pass first checks keep_running under pool_lock, so a destroy() that cleared it ends the
    // dispatcher before another executor is counted.
    py::object pool_lock = self.attr("pool_lock");
    {
        Held held(pool_lock);
        if (!PyObject_IsTrue(self.attr("keep_running").ptr())) return false;
    }
    py::object counter = self.attr("threads_counter");
    // With a counter, plus_one may block here until an executor completes; this is how the limit
    // holds the dispatcher back. Without one (serial mode) nothing is counted.
    if (!counter.is_none()) counter.attr("plus_one")();

    py::object queue = self.attr("queue");
    py::object entity = py::none();
    {
        Held held(pool_lock);
        py::object event = self.attr("event");
        // event is a Condition over pool_lock, so wait() releases the lock while sleeping.
        // append's notify, destroy() or the drain request wakes it, and the loop then tests again.
        while (queue.attr("empty")().cast<bool>() && PyObject_IsTrue(self.attr("keep_running").ptr()) &&
               !PyObject_IsTrue(self.attr("destroy_after_queue_empty").ptr()))
            event.attr("wait")();
        // After destroy() the queue is empty and keep_running is false, so no entity is taken.
        if (PyObject_IsTrue(self.attr("keep_running").ptr()) && !queue.attr("empty")().cast<bool>())
            entity = queue.attr("get_nowait")();
    }
    if (!entity.is_none()) {
        // The executor starts in its constructor and, given the counter, reports its completion
        // through minus_one.
        py::object executor = m.attr("_CallbackExecutor")(entity, counter, self.attr("debug"));
        self.attr("executor_list").attr("append")(executor);
        if (counter.is_none()) executor.attr("join")();  // serial mode
    }
    bool drained;
    {
        Held held(pool_lock);
        // Once draining is asked for, passes go on taking one call each until the queue is empty;
        // only then are all executors joined.
        drained = PyObject_IsTrue(self.attr("destroy_after_queue_empty").ptr()) && queue.attr("empty")().cast<bool>();
    }
    if (drained) {
        for (py::handle executor : py::list(self.attr("executor_list"))) executor.attr("join")();
        return false;
    }
    return true;
}

}  // namespace

void add_deferral_pool(py::module_ m) {
    common::PyClassBuilder cls(m, "DeferralPool", m.attr("threading").attr("Thread"),
                               "Runs appended calls, each on a daemon thread of its own, under a concurrency "
                               "limit that adapts to their run times when max_threads is given.");
    cls.method(
        "__init__",
        [m](py::object self, py::object min_threads, py::object max_threads, py::object thread_duration,
            py::object debug) {
            init_thread(m, self);
            self.attr("debug") = debug;
            self.attr("min_threads") = min_threads;
            self.attr("max_threads") = max_threads;
            self.attr("thread_duration") = thread_duration;
            self.attr("threads_counter") = py::none();
            self.attr("executor_list") = py::list();
            // Only a min_threads above 1 gets a counter, whose limit stays at min_threads unless
            // max_threads is given. With 1 or less, each call is joined before the next is taken.
            if (min_threads > py::int_(1))
                self.attr("threads_counter") = m.attr("_ThreadsCounter")(min_threads, max_threads, thread_duration, debug);
            py::object pool_lock = m.attr("threading").attr("Lock")();
            self.attr("keep_running") = true;
            self.attr("callbacks_count") = 0;
            // The Condition shares pool_lock, so a thread inside Held(pool_lock) may notify or
            // wait on it.
            self.attr("event") = m.attr("threading").attr("Condition")(pool_lock);
            self.attr("queue") = m.attr("queue").attr("Queue")();
            self.attr("destroy_after_queue_empty") = false;
            self.attr("pool_lock") = pool_lock;
            // Started last, so the dispatcher finds every attribute it reads already set.
            start_daemon(self);
        },
        py::arg("min_threads") = 5, py::arg("max_threads") = py::none(), py::arg("thread_duration") = 1,
        py::arg("debug") = false);

    cls.method(
        "append",
        [m](py::object self, py::object callback, py::args args, py::kwargs kwargs) {
            check_callable(callback);
            // kwargs are copied into a plain dict for the entity.
            py::object entity = m.attr("_CallbackEntity")(callback, args, py::dict(kwargs));
            Held held(self.attr("pool_lock"));
            // The call is counted, queued and notified under one lock, so the dispatcher's
            // empty-queue test cannot miss a call appended between its test and its wait.
            self.attr("callbacks_count") = field(self, "callbacks_count") + py::int_(1);
            self.attr("queue").attr("put")(entity);
            self.attr("event").attr("notify")();
        },
        py::arg("callback"), "Queues one call of callback with the given arguments; returns at once.");

    cls.method(
        "destroy",
        [](py::object self) {
            Held held(self.attr("pool_lock"));
            py::object queue = self.attr("queue");
            while (!queue.attr("empty")().cast<bool>()) queue.attr("get_nowait")();
            self.attr("keep_running") = false;
            self.attr("event").attr("notify")();
        },
        "Drops the waiting calls and stops the dispatcher; running calls go on to their end.");

    cls.method(
        "wait_for_all_callbacks_to_be_execute_and_destroy",
        [](py::object self) {
            {
                Held held(self.attr("pool_lock"));
                self.attr("destroy_after_queue_empty") = true;
                self.attr("event").attr("notify")();
            }
            // join waits for run, whose last pass joins the executors. If destroy() came first,
            // the dispatcher ends without joining them.
            self.attr("join")();
        },
        "Lets every waiting call run, then ends the pool; returns when its thread has ended.");

    cls.method(
        "run",
        [m](py::object self) {
            while (dispatch_once(m, self)) {
            }
        },
        "The dispatcher: starts one executor per waiting call.");
    cls.finish();
}

}  // namespace deferral_pool
