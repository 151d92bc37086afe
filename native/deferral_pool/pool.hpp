// The callback pool: a dispatcher thread that starts one daemon executor thread per queued call,
// under a concurrency limit kept by a counter. All three classes derive from host Python classes
// and keep their state in ordinary instance attributes, so the host can read them.
//
// The code that runs on the dispatcher and executor threads works on raw references (Ref) and
// interned names. When the interpreter exits while a daemon thread runs, that thread is ended from
// inside Python (the forced unwind of pthread_exit) and unwinds through these frames without the
// GIL: a py::object would then drop its reference anyway and free objects under the finalising
// interpreter. A Ref leaves its object alone in that case, as the interpreter's own frames do.
#pragma once

#include <pybind11/pybind11.h>

#include <cxxabi.h>

#include <utility>

#include "../common/c_callback.hpp"

namespace deferral_pool {
namespace py = pybind11;

void add_callback_executor(py::module_ m);  // _CallbackExecutor(threading.Thread)
void add_threads_counter(py::module_ m);    // _ThreadsCounter
void add_deferral_pool(py::module_ m);      // DeferralPool(threading.Thread)

// True when this thread holds the GIL. Once the interpreter finalises, no thread but the main one can
// hold it again, and PyGILState_Check alone answers yes on every thread once the thread-state key
// has been deleted late in finalisation.
bool holds_gil();

// An owned reference, dropped only while this thread holds the GIL.
class Ref {
public:
    Ref() = default;
    // Takes over a new reference; a null one means a Python error is set, and throws it.
    static Ref take(PyObject* p) {
        if (!p) throw py::error_already_set();
        return Ref(p);
    }
    // Takes over a new reference that may be null.
    static Ref steal(PyObject* p) { return Ref(p); }
    static Ref borrow(PyObject* p) {
        Py_XINCREF(p);
        return Ref(p);
    }
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() {
        if (p_ && holds_gil()) Py_DECREF(p_);
    }

    PyObject* get() const { return p_; }
    bool is_none() const { return p_ == Py_None; }
    // The reference as a py::object, for a value returned to Python.
    py::object object() && { return py::reinterpret_steal<py::object>(std::exchange(p_, nullptr)); }
    PyObject* release() && { return std::exchange(p_, nullptr); }

private:
    explicit Ref(PyObject* p) : p_(p) {}
    PyObject* p_ = nullptr;
};

// Interned attribute and method names, made once by the module body.
struct Names {
    PyObject *acquire, *release, *wait, *notify, *notify_all, *append, *clear, *join, *start, *daemon,
        *empty, *get_nowait, *put, *init, *time, *threading, *Thread, *_CallbackExecutor, *_CallbackEntity,
        *callback, *args, *kwargs, *callback_entity, *threads_counter, *debug, *min_size, *max_size,
        *thread_duration, *cursor_size, *running_count, *durations, *completed_count, *counter_lock, *event,
        *minus_one, *plus_one, *running_count_plus_one, *running_count_minus_one, *cursor_size_plus_one,
        *cursor_size_minus_one, *update_cursor_size, *update_running_count, *pool_lock, *keep_running,
        *queue, *destroy_after_queue_empty, *callbacks_count, *executor_list, *maxsize, *not_empty,
        *unfinished_tasks, *popleft, *waiters, *Event, *set, *is_set, *_started, *_invoke_excepthook, *mutex,
        *not_full, *is_shutdown, *is_alive;
    PyObject* one;  // the int 1
};
void init_names();
const Names& names();

inline Ref get(PyObject* obj, PyObject* name) { return Ref::take(PyObject_GetAttr(obj, name)); }
inline void set(PyObject* obj, PyObject* name, PyObject* value) {
    if (PyObject_SetAttr(obj, name, value) < 0) throw py::error_already_set();
}
inline Ref call_method(PyObject* obj, PyObject* name) { return Ref::take(PyObject_CallMethodNoArgs(obj, name)); }
inline Ref call_method(PyObject* obj, PyObject* name, PyObject* arg) {
    return Ref::take(PyObject_CallMethodOneArg(obj, name, arg));
}
inline bool truth(PyObject* obj) {
    const int r = PyObject_IsTrue(obj);
    if (r < 0) throw py::error_already_set();
    return r == 1;
}
inline bool compare(PyObject* a, PyObject* b, int op) {
    const int r = PyObject_RichCompareBool(a, b, op);
    if (r < 0) throw py::error_already_set();
    return r == 1;
}

// Holds a Python lock object (threading.Lock, RLock or a Condition) for a scope, as `with lock:`
// does. The release is skipped when the thread no longer holds the GIL (see above).
class Held {
public:
    explicit Held(Ref lock) : lock_(std::move(lock)) { call_method(lock_.get(), names().acquire); }
    ~Held() {
        if (holds_gil()) {
            PyObject* r = PyObject_CallMethodNoArgs(lock_.get(), names().release);
            if (r) Py_DECREF(r);
            else PyErr_WriteUnraisable(lock_.get());
        }
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    Ref lock_;
};

// True when a notify on `condition` could wake a thread: false only for a threading.Condition that no
// thread waits on, where notify (under the lock, which the caller holds) would do nothing but cost
// its Python frames. A condition of another kind counts as waited on.
bool has_waiters(PyObject* condition);

// Methods on per-call paths are vectorcall functions (common::PyClassBuilder::fast_method) over
// F(self, args, nargs, kwnames). Exceptions become Python errors by the common policy; the forced
// unwind that ends a daemon thread at interpreter exit passes on (swallowing it would abort).
using FastBody = Ref (*)(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
template <FastBody F>
PyObject* fast(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    try {
        return F(self, args, nargs, kwnames).release();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        common::set_python_error_from_current();
        return nullptr;
    }
}

// threading.Thread.__init__(self, daemon=True): the host's defaults (no target, default name), and a
// daemon thread as setDaemon(True) makes it before the start, without the property's Python frames.
void init_daemon_thread(PyObject* module, PyObject* self);
void start(PyObject* self);

}  // namespace deferral_pool
