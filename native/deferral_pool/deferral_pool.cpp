// DeferralPool: the public pool. Its own thread is the dispatcher; calls start in append order.
#include "pool.hpp"
#include "../common/py_args.hpp"
#include "../common/pyclass.hpp"

#include <vector>

namespace deferral_pool {

namespace {

PyObject* g_module = nullptr;       // the module; one reference held for the process's life
PyObject* g_entity_type = nullptr;  // the _CallbackEntity the module body made (held by the module)
PyTypeObject* g_queue_type = nullptr;  // queue.Queue of the queue module imported by the module body
bool g_queue_shuts_down = false;       // that Queue has shutdown() and is_shutdown

// `assert callable(callback), TypeError(...)`: skipped when the interpreter runs optimised.
void check_callable(py::handle callback) {
    if (PyCallable_Check(callback.ptr()) || py::module_::import("sys").attr("flags").attr("optimize").cast<int>() > 0)
        return;
    py::object reason = py::reinterpret_borrow<py::object>(PyExc_TypeError)("callback must be callable.");
    PyErr_SetObject(PyExc_AssertionError, reason.ptr());  // AssertionError(reason), as `assert` raises it
    throw py::error_already_set();
}

// condition.notify() under its lock (held by the caller), skipped when nobody waits.
void wake(PyObject* condition) {
    if (has_waiters(condition)) call_method(condition, names().notify);
}

// The pool's queue is a queue.Queue, and pool_lock guards every use the pool makes of it. For a plain
// unbounded one the pool does Queue's own steps on its deque, as its methods do them, without their
// Python frames and the wake-ups of its conditions when nobody waits on them (the pool never blocks
// on the queue itself). Like those methods it holds the queue's mutex for the steps: a host thread
// may use the queue too, and Queue's methods count on that mutex, not on the GIL, to keep their steps
// whole. A queue of another kind is used through its methods.
class PoolQueue {
public:
    explicit PoolQueue(PyObject* pool) : queue_(get(pool, names().queue)) {
        const Names& n = names();
        if (Py_TYPE(queue_.get()) != g_queue_type) return;
        Ref maxsize = get(queue_.get(), n.maxsize);
        int overflow = 0;
        if (!PyLong_CheckExact(maxsize.get()) || PyLong_AsLongAndOverflow(maxsize.get(), &overflow) > 0 || overflow)
            return;
        mutex_ = get(queue_.get(), n.mutex);
        items_ = get(queue_.get(), n.queue);
    }

    bool empty() const {
        if (!items_.get()) return truth(call_method(queue_.get(), names().empty).get());
        Held held(Ref::borrow(mutex_.get()));
        return size() == 0;
    }

    // put(item): the item at the tail, one more unfinished task, a waiting get() woken. A queue that
    // has been shut down is left to put(), which raises ShutDown.
    void put(PyObject* item) const {
        const Names& n = names();
        if (items_.get()) {
            Held held(Ref::borrow(mutex_.get()));
            if (!shut_down()) {
                call_method(items_.get(), n.append, item);
                Ref unfinished = get(queue_.get(), n.unfinished_tasks);
                set(queue_.get(), n.unfinished_tasks, Ref::take(PyNumber_Add(unfinished.get(), n.one)).get());
                wake(get(queue_.get(), n.not_empty).get());
                return;
            }
        }
        call_method(queue_.get(), n.put, item);
    }

    // get_nowait(): the oldest item, a waiting put() woken; null when the queue is empty.
    Ref take() const {
        const Names& n = names();
        if (!items_.get()) {
            if (truth(call_method(queue_.get(), n.empty).get())) return Ref();
            return call_method(queue_.get(), n.get_nowait);
        }
        Held held(Ref::borrow(mutex_.get()));
        if (size() == 0) return Ref();
        Ref item = call_method(items_.get(), n.popleft);
        wake(get(queue_.get(), n.not_full).get());
        return item;
    }

private:
    Py_ssize_t size() const {
        const Py_ssize_t size = PyObject_Size(items_.get());
        if (size < 0) throw py::error_already_set();
        return size;
    }
    // Queue.shutdown() (3.13 and later) sets is_shutdown; an older Queue has neither.
    bool shut_down() const { return g_queue_shuts_down && truth(get(queue_.get(), names().is_shutdown).get()); }

    Ref queue_;
    Ref mutex_;  // the queue's mutex, the lock of its three conditions; null with items_
    Ref items_;  // the deque of a plain unbounded queue.Queue, else null
};

// The executors the dispatcher has started and not yet joined. From 3.13 on, threading starts every
// thread joinable: an ended thread keeps its stack mapped until it is joined or its handle is dropped,
// and executor_list keeps every executor, so unjoined ones would use up the process's mappings (and
// with them new threads) after some tens of thousands of calls. The dispatcher joins each executor
// once it has ended, as the drain joins them all. Before 3.13 the threads are detached and give their
// stacks back themselves; nothing is kept.
class Reaper {
public:
    void started(PyObject* executor) {
#if PY_VERSION_HEX >= 0x030D0000
        running_.push_back(Ref::borrow(executor));
#else
        (void)executor;
#endif
    }

    // Joins every kept executor that is no longer alive (its join() returns at once).
    void reap() {
        const Names& n = names();
        auto kept = running_.begin();
        for (auto it = running_.begin(); it != running_.end(); ++it) {
            if (truth(call_method(it->get(), n.is_alive).get())) *kept++ = std::move(*it);
            else call_method(it->get(), n.join);
        }
        running_.erase(kept, running_.end());
    }

private:
    std::vector<Ref> running_;
};

// One dispatcher pass; false once the dispatcher is to end.
bool dispatch_once(PyObject* module, PyObject* self, Reaper& reaper) {
    const Names& n = names();
    {
        Held held(get(self, n.pool_lock));
        if (!truth(get(self, n.keep_running).get())) return false;
    }
    Ref counter = get(self, n.threads_counter);
    if (!counter.is_none()) call_method(counter.get(), n.plus_one);

    const PoolQueue queue(self);
    Ref entity;
    {
        Held held(get(self, n.pool_lock));
        Ref event = get(self, n.event);
        while (queue.empty() && truth(get(self, n.keep_running).get()) &&
               !truth(get(self, n.destroy_after_queue_empty).get()))
            call_method(event.get(), n.wait);
        if (truth(get(self, n.keep_running).get())) entity = queue.take();
    }
    if (entity.get()) {
        Ref executor_class = get(module, n._CallbackExecutor);
        Ref debug = get(self, n.debug);
        Ref executor = Ref::take(
            PyObject_CallFunctionObjArgs(executor_class.get(), entity.get(), counter.get(), debug.get(), nullptr));
        call_method(get(self, n.executor_list).get(), n.append, executor.get());
        if (counter.is_none()) {
            call_method(executor.get(), n.join);  // serial mode
        } else {
            reaper.started(executor.get());
            reaper.reap();
        }
    }
    bool drained;
    {
        Held held(get(self, n.pool_lock));
        drained = truth(get(self, n.destroy_after_queue_empty).get()) && queue.empty();
    }
    if (drained) {
        Ref executors = Ref::take(PySequence_List(get(self, n.executor_list).get()));
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(executors.get()); ++i)
            call_method(PyList_GET_ITEM(executors.get(), i), n.join);
        return false;
    }
    return true;
}

// _CallbackEntity(callback, args, kwargs). The record type made by the module body is a named tuple:
// its instance is made here as its __new__ makes it (tuple.__new__ of the three), without that
// Python frame; a type put in its place is called.
Ref make_entity(PyObject* callback, PyObject* args, PyObject* kwargs) {
    Ref entity_type = get(g_module, names()._CallbackEntity);
    if (entity_type.get() != g_entity_type)
        return Ref::take(PyObject_CallFunctionObjArgs(entity_type.get(), callback, args, kwargs, nullptr));
    auto* type = reinterpret_cast<PyTypeObject*>(g_entity_type);
    Ref entity = Ref::take(type->tp_alloc(type, 3));
    PyObject* fields[3] = {callback, args, kwargs};
    for (Py_ssize_t i = 0; i < 3; ++i) PyTuple_SET_ITEM(entity.get(), i, Py_NewRef(fields[i]));
    return entity;
}

// append(self, callback, *args, **kwargs)
Ref append(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const Names& n = names();
    PyObject* callback = nargs ? args[0] : nullptr;
    Ref call_kwargs;
    py::object bound;
    if (kwnames || !nargs) {
        // Python's binding: callback by keyword when no positional took it, every other keyword to kwargs.
        py::args first = py::reinterpret_steal<py::args>(PyTuple_New(nargs ? 1 : 0));
        if (nargs) PyTuple_SET_ITEM(first.ptr(), 0, Py_NewRef(callback));
        py::kwargs keywords;
        for (Py_ssize_t i = 0; kwnames && i < PyTuple_GET_SIZE(kwnames); ++i)
            keywords[PyTuple_GET_ITEM(kwnames, i)] = py::reinterpret_borrow<py::object>(args[nargs + i]);
        py::dict rest;
        bound = common::bind_arguments("DeferralPool.append", {"callback"}, first, keywords, &rest)[0];
        callback = bound.ptr();
        call_kwargs = Ref::borrow(rest.ptr());
    } else {
        call_kwargs = Ref::take(PyDict_New());
    }
    check_callable(callback);
    Ref call_args = Ref::take(PyTuple_New(nargs > 1 ? nargs - 1 : 0));
    for (Py_ssize_t i = 1; i < nargs; ++i) PyTuple_SET_ITEM(call_args.get(), i - 1, Py_NewRef(args[i]));
    Ref entity = make_entity(callback, call_args.get(), call_kwargs.get());

    Held held(get(self, n.pool_lock));
    // Counted once the queue took the call: a shut-down queue raises and leaves the count as it was.
    Ref count = Ref::take(PyNumber_Add(get(self, n.callbacks_count).get(), n.one));
    PoolQueue(self).put(entity.get());
    set(self, n.callbacks_count, count.get());
    wake(get(self, n.event).get());
    return Ref::borrow(Py_None);
}

}  // namespace

void add_deferral_pool(py::module_ m) {
    g_module = m.inc_ref().ptr();
    g_entity_type = py::object(m.attr("_CallbackEntity")).release().ptr();
    g_queue_type = reinterpret_cast<PyTypeObject*>(py::object(m.attr("queue").attr("Queue")).release().ptr());
    g_queue_shuts_down = py::hasattr(m.attr("queue").attr("Queue"), "shutdown");
    common::PyClassBuilder cls(m, "DeferralPool", m.attr("threading").attr("Thread"),
                               "Runs appended calls, each on a daemon thread of its own, under a concurrency "
                               "limit that adapts to their run times when max_threads is given.");
    cls.method(
        "__init__",
        [m](py::object self, py::object min_threads, py::object max_threads, py::object thread_duration,
            py::object debug) {
            init_daemon_thread(m.ptr(), self.ptr());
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
            start(self.ptr());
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

    cls.fast_method("append", &fast<append>,
                    "append($self, callback, *args, **kwargs)\n--\n\n"
                    "Queues one call of callback with the given arguments; returns at once.\n"
                    "\n"
                    "An exception the call raises ends that call's thread and never reaches the caller.");

    cls.method(
        "destroy",
        [m](py::handle self_h) {
            const Names& n = names();
            PyObject* self = self_h.ptr();
            Held held(get(self, n.pool_lock));
            const PoolQueue queue(self);
            while (queue.take().get()) {
            }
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
            Reaper reaper;
            while (dispatch_once(m.ptr(), self.ptr(), reaper)) {
            }
        },
        "The dispatcher: starts one executor per waiting call.");
    cls.finish();
}

}  // namespace deferral_pool
