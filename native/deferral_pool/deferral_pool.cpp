// DeferralPool: the public pool. Its own thread is the dispatcher; calls start in append order.
#include "pool.hpp"
#include "../common/pyclass.hpp"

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

bool queue_empty(PyObject* queue) { return truth(call_method(queue, names().empty).get()); }

// One dispatcher pass; false once the dispatcher is to end.
bool dispatch_once(PyObject* module, PyObject* self) {
    const Names& n = names();
    {
        Held held(get(self, n.pool_lock));
        if (!truth(get(self, n.keep_running).get())) return false;
    }
    Ref counter = get(self, n.threads_counter);
    if (!counter.is_none()) call_method(counter.get(), n.plus_one);

    Ref queue = get(self, n.queue);
    Ref entity;
    {
        Held held(get(self, n.pool_lock));
        Ref event = get(self, n.event);
        while (queue_empty(queue.get()) && truth(get(self, n.keep_running).get()) &&
               !truth(get(self, n.destroy_after_queue_empty).get()))
            call_method(event.get(), n.wait);
        if (truth(get(self, n.keep_running).get()) && !queue_empty(queue.get()))
            entity = call_method(queue.get(), n.get_nowait);
    }
    if (entity.get()) {
        Ref executor_class = get(module, n._CallbackExecutor);
        Ref debug = get(self, n.debug);
        Ref executor = Ref::take(
            PyObject_CallFunctionObjArgs(executor_class.get(), entity.get(), counter.get(), debug.get(), nullptr));
        call_method(get(self, n.executor_list).get(), n.append, executor.get());
        if (counter.is_none()) call_method(executor.get(), n.join);  // serial mode
    }
    bool drained;
    {
        Held held(get(self, n.pool_lock));
        drained = truth(get(self, n.destroy_after_queue_empty).get()) && queue_empty(queue.get());
    }
    if (drained) {
        Ref executors = Ref::take(PySequence_List(get(self, n.executor_list).get()));
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(executors.get()); ++i)
            call_method(PyList_GET_ITEM(executors.get(), i), n.join);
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
            init_thread(m.ptr(), self.ptr());
            self.attr("debug") = debug;
            self.attr("min_threads") = min_threads;
            self.attr("max_threads") = max_threads;
            self.attr("thread_duration") = thread_duration;
            self.attr("threads_counter") = py::none();
            self.attr("executor_list") = py::list();
            if (min_threads > py::int_(1))
                self.attr("threads_counter") = m.attr("_ThreadsCounter")(min_threads, max_threads, thread_duration, debug);
            py::object pool_lock = m.attr("threading").attr("Lock")();
            self.attr("keep_running") = true;
            self.attr("callbacks_count") = 0;
            self.attr("event") = m.attr("threading").attr("Condition")(pool_lock);
            self.attr("queue") = m.attr("queue").attr("Queue")();
            self.attr("destroy_after_queue_empty") = false;
            self.attr("pool_lock") = pool_lock;
            start_daemon(self.ptr());
        },
        py::arg("min_threads") = 5, py::arg("max_threads") = py::none(), py::arg("thread_duration") = 1,
        py::arg("debug") = false,
        "A pool whose dispatcher thread (a daemon) is already running when it returns.\n"
        "\n"
        "min_threads > 1 starts the concurrency limit there (a new call starts while fewer than limit - 1\n"
        "run: four at a time for the default 5); 1 or less runs the calls one after another. Given\n"
        "max_threads, the limit moves by one after each batch of limit calls: up to max_threads when\n"
        "they took less than thread_duration seconds each on average, else down to min_threads.\n"
        "debug prints each batch's figures to standard output.");

    cls.method(
        "append",
        [m](py::handle self_h, py::handle callback, py::args args, py::kwargs kwargs) {
            const Names& n = names();
            PyObject* self = self_h.ptr();
            check_callable(callback);
            Ref entity_type = get(m.ptr(), n._CallbackEntity);
            Ref entity = Ref::take(
                PyObject_CallFunctionObjArgs(entity_type.get(), callback.ptr(), args.ptr(), kwargs.ptr(), nullptr));
            Held held(get(self, n.pool_lock));
            Ref count = get(self, n.callbacks_count);
            set(self, n.callbacks_count, Ref::take(PyNumber_Add(count.get(), n.one)).get());
            call_method(get(self, n.queue).get(), n.put, entity.get());
            call_method(get(self, n.event).get(), n.notify);
        },
        py::arg("callback"),
        "Queues one call of callback with the given arguments; returns at once.\n"
        "\n"
        "An exception the call raises ends that call's thread and never reaches the caller.");

    cls.method(
        "destroy",
        [](py::handle self_h) {
            const Names& n = names();
            PyObject* self = self_h.ptr();
            Held held(get(self, n.pool_lock));
            Ref queue = get(self, n.queue);
            while (!queue_empty(queue.get())) call_method(queue.get(), n.get_nowait);
            set(self, n.keep_running, Py_False);
            call_method(get(self, n.event).get(), n.notify);
        },
        "Drops the waiting calls and stops the dispatcher; running calls go on to their end.");

    cls.method(
        "wait_for_all_callbacks_to_be_execute_and_destroy",
        [](py::handle self_h) {
            const Names& n = names();
            PyObject* self = self_h.ptr();
            {
                Held held(get(self, n.pool_lock));
                set(self, n.destroy_after_queue_empty, Py_True);
                call_method(get(self, n.event).get(), n.notify);
            }
            call_method(self, n.join);
        },
        "Lets every waiting call run, then ends the pool; returns when its thread has ended.");

    cls.method(
        "run",
        [m](py::handle self) {
            while (dispatch_once(m.ptr(), self.ptr())) {
            }
        },
        "The dispatcher: starts one executor per waiting call.");
    cls.finish();
}

}  // namespace deferral_pool
