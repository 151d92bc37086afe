// Module `deferral_pool`: runs queued callbacks, each on a daemon thread of its own.
#include "../common/host_import.hpp"
#include "../common/text.hpp"
#include "pool.hpp"

namespace deferral_pool {

namespace {
// Filled once by init_names and handed out by names(); every Ref, Held and per-call path in the
// module reads its interned names from here.
Names g_names;
// Ident of threading.main_thread(), taken at module init; holds_gil compares the calling thread
// against it once the interpreter finalises.
unsigned long g_main_thread = 0;
// Passed as kwnames to PyObject_Vectorcall, so the last of the positional array is bound as
// daemon=.
PyObject* g_daemon_keyword = nullptr;  // ("daemon",)
}

namespace {
// Gives the same answer on every version; only the exported name of the call differs.
bool finalizing() {
#if PY_VERSION_HEX >= 0x030D0000
    return Py_IsFinalizing();
#else
    return _Py_IsFinalizing();  // the same call before 3.13 made it public
#endif
}
}  // namespace

bool holds_gil() {
    // Before finalisation every frame of this module runs with the GIL held (nothing here releases
    // it); after, a daemon thread may be unwinding without it.
    if (!finalizing()) return true;
    // A thread other than the main one answers no before PyGILState_Check is consulted, since that
    // check can no longer be relied on here.
    if (PyThread_get_thread_ident() != g_main_thread) return false;
    return PyGILState_Check() != 0;
}

bool has_waiters(PyObject* condition) {
    // Reads the condition's private _waiters deque, the list threading.Condition keeps of threads
    // blocked in wait().
    PyObject* waiters = PyObject_GetAttr(condition, g_names.waiters);
    if (!waiters) {
        // A missing attribute means a condition of another kind, which counts as waited on so its
        // notify still runs; any other error propagates.
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
        PyErr_Clear();
        return true;
    }
    const Py_ssize_t count = PyObject_Size(waiters);
    Py_DECREF(waiters);
    // The size error is still set after the reference is dropped, so it can be raised here.
    if (count < 0) throw py::error_already_set();
    return count > 0;
}

const Names& names() { return g_names; }

void init_names() {
    auto in = [](const char* text) { return common::interned(text); };
    // Positional aggregate initialisation: the texts must stay in the order of the fields of
    // Names, as "__init__" fills init and "_waiters" fills waiters.
    g_names = Names{in("acquire"), in("release"), in("wait"), in("notify"), in("notify_all"), in("append"),
                    in("clear"), in("join"), in("start"), in("daemon"), in("empty"), in("get_nowait"), in("put"),
                    in("__init__"), in("time"), in("threading"), in("Thread"), in("_CallbackExecutor"),
                    in("_CallbackEntity"), in("callback"), in("args"), in("kwargs"), in("callback_entity"),
                    in("threads_counter"), in("debug"), in("min_size"), in("max_size"), in("thread_duration"),
                    in("cursor_size"), in("running_count"), in("durations"), in("completed_count"),
                    in("counter_lock"), in("event"), in("minus_one"), in("plus_one"),
                    in("__running_count_plus_one__"), in("__running_count_minus_one__"),
                    in("__cursor_size_plus_one__"), in("__cursor_size_minus_one__"), in("__update_cursor_size__"),
                    in("__update_running_count__"), in("pool_lock"), in("keep_running"), in("queue"),
                    in("destroy_after_queue_empty"), in("callbacks_count"), in("executor_list"),
                    in("maxsize"), in("not_empty"), in("unfinished_tasks"), in("popleft"), in("_waiters"),
                    in("Event"), in("set"), in("is_set"), in("_started"), in("_invoke_excepthook"), in("mutex"),
                    in("not_full"), in("is_shutdown"), in("is_alive"),
                    PyLong_FromLong(1)};
    // The int 1 is the only entry made here by a call that can fail.
    if (!g_names.one) throw py::error_already_set();
    g_daemon_keyword = PyTuple_Pack(1, g_names.daemon);
    if (!g_daemon_keyword) throw py::error_already_set();
    g_main_thread = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
}

void init_daemon_thread(PyObject* module, PyObject* self) {
    Ref thread = get(get(module, names().threading).get(), names().Thread);
    Ref init = get(thread.get(), names().init);
    PyObject* args[] = {self, Py_True};
    // Thread.__init__ called unbound with self as its one positional argument and True bound to
    // daemon; the returned None is dropped by the temporary Ref, and a failure raises.
    Ref::take(PyObject_Vectorcall(init.get(), args, 1, g_daemon_keyword));
}

// The start method looked up on self, which goes through threading's start and so runs the class's
// run on the new thread.
void start(PyObject* self) { call_method(self, names().start); }

}  // namespace deferral_pool

PYBIND11_MODULE(deferral_pool, m) {
    m.doc() = "DeferralPool: queued calls, each on a daemon thread of its own, under an adaptive limit.";
    namespace py = pybind11;
    deferral_pool::init_names();
    // Must come before the add_* calls: add_deferral_pool reads m.queue.Queue and the classes look
    // up m.threading.
    common::import_modules(m, {"time", "collections", "queue", "threading"});
    // Set before add_deferral_pool, which keeps this exact type to recognise later whether it has
    // been replaced.
    m.attr("_CallbackEntity") =
        m.attr("collections").attr("namedtuple")("CallbackEntity", py::make_tuple("callback", "args", "kwargs"));
    deferral_pool::add_callback_executor(m);
    deferral_pool::add_threads_counter(m);
    deferral_pool::add_deferral_pool(m);
}
