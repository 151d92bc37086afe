// _CallbackExecutor: a daemon thread that runs one call and reports its run time to the counter.
#include "pool.hpp"
#include "../common/py_args.hpp"
#include "../common/pyclass.hpp"
#include "../common/raised.hpp"

namespace deferral_pool {

namespace {

PyObject* g_module = nullptr;  // the module; one reference held for the process's life

// obj.name, or null when obj has no such attribute.
Ref optional_attr(PyObject* obj, PyObject* name) {
    Ref value = Ref::steal(PyObject_GetAttr(obj, name));
    if (!value.get()) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
        PyErr_Clear();
    }
    return value;
}

Ref wall_clock() {
    Ref time = get(g_module, names().time);
    return call_method(time.get(), names().time);
}

// self.callback_entity.callback(*args, **kwargs); null with the error set when that raised.
PyObject* call_entity(PyObject* self) try {
    const Names& n = names();
    Ref entity = get(self, n.callback_entity);
    Ref callback = get(entity.get(), n.callback);
    Ref args = get(entity.get(), n.args);
    Ref kwargs = get(entity.get(), n.kwargs);
    if (!PyTuple_Check(args.get())) args = Ref::take(PySequence_Tuple(args.get()));
    // A call gets a dict of its own, as `**kwargs` makes one.
    Ref own_kwargs;
    if (!PyDict_CheckExact(kwargs.get()) || PyDict_GET_SIZE(kwargs.get()) > 0) {
        own_kwargs = Ref::take(PyDict_New());
        if (PyDict_Merge(own_kwargs.get(), kwargs.get(), 1) < 0) throw py::error_already_set();
    }
    return PyObject_Call(callback.get(), args.get(), own_kwargs.get());
} catch (py::error_already_set& e) {
    e.restore();
    return nullptr;
}

// True when `a` and `b` are functions of one code, with the same defaults, whose closures hold the same
// objects: either stands for the other in every call.
bool same_closure(PyObject* a, PyObject* b) {
    if (!PyFunction_Check(a) || !PyFunction_Check(b) || PyFunction_GetCode(a) != PyFunction_GetCode(b) ||
        PyFunction_GetGlobals(a) != PyFunction_GetGlobals(b) ||
        PyFunction_GetDefaults(a) != PyFunction_GetDefaults(b) ||
        PyFunction_GetKwDefaults(a) != PyFunction_GetKwDefaults(b))
        return false;
    PyObject* ca = PyFunction_GetClosure(a);
    PyObject* cb = PyFunction_GetClosure(b);
    if (!ca || !cb) return ca == cb;
    if (!PyTuple_Check(ca) || !PyTuple_Check(cb) || PyTuple_GET_SIZE(ca) != PyTuple_GET_SIZE(cb)) return false;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(ca); ++i) {
        PyObject* x = PyTuple_GET_ITEM(ca, i);
        PyObject* y = PyTuple_GET_ITEM(cb, i);
        if (!PyCell_Check(x) || !PyCell_Check(y) || PyCell_GET(x) != PyCell_GET(y)) return false;
    }
    return true;
}

// An ended executor stays in executor_list for its pool's life, so it should be the small record the
// pool promises. threading.Thread keeps its start-up state after the thread has ended: the Event that
// start() waited on (with its condition, lock and deque) and the closure that reports an uncaught
// exception (a function, its cells and their tuple, holding only the hooks in force when the thread
// was made). Kept for a hundred thousand calls, the collector's passes over them cost more than
// everything else the pool adds to the threads it starts. So once the call has returned, the executor
// shares one set Event with every other ended executor (is_alive(), join() and repr() only ask whether
// it is set), and one closure with every ended executor whose closure holds the same hooks. Each is
// replaced only where it has that shape on the running interpreter: an Event of threading's own type,
// set; a function over the same code and objects as the shared one. Anything else is left as it is.
void shed_start_state(PyObject* self) {
    const Names& n = names();
    static PyObject* shared_event = nullptr;  // one set threading.Event, made by the first executor to end
    static PyObject* shared_hook = nullptr;   // the closure of the latest ended executor with new hooks
    if (!shared_event) {
        Ref event = Ref::take(PyObject_CallNoArgs(get(get(g_module, n.threading).get(), n.Event).get()));
        call_method(event.get(), n.set);
        shared_event = std::move(event).release();
    }
    // Through the attribute protocol, not the instance dict: asking for that dict would make one.
    Ref started = optional_attr(self, n._started);
    if (started.get() && started.get() != shared_event && Py_IS_TYPE(started.get(), Py_TYPE(shared_event)) &&
        truth(call_method(started.get(), n.is_set).get()))
        set(self, n._started, shared_event);
    Ref hook = optional_attr(self, n._invoke_excepthook);
    if (!hook.get() || hook.get() == shared_hook || !PyFunction_Check(hook.get())) return;
    if (shared_hook && same_closure(hook.get(), shared_hook)) {
        set(self, n._invoke_excepthook, shared_hook);
    } else {
        Py_XDECREF(shared_hook);
        shared_hook = std::move(hook).release();
    }
}

// Drops the ended call (as threading.Thread drops its target and arguments after run: executor_list
// keeps every executor for the pool's life), then reports the run time to the counter, if any;
// false with the error set when that raised.
bool finish(PyObject* self, const Ref& begin) {
    try {
        set(self, names().callback_entity, Py_None);
        Ref counter = get(self, names().threads_counter);
        if (counter.is_none()) return true;
        Ref now = wall_clock();
        Ref duration = Ref::take(PyNumber_Subtract(now.get(), begin.get()));
        call_method(counter.get(), names().minus_one, duration.get());
        return true;
    } catch (py::error_already_set& e) {
        e.restore();
        return false;
    }
}

// __init__(self, callback_entity, threads_counter, debug=False)
Ref init(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject *entity, *counter, *debug = Py_False;
    std::vector<py::object> bound;
    if (!kwnames && (nargs == 2 || nargs == 3)) {
        entity = args[0];
        counter = args[1];
        if (nargs == 3) debug = args[2];
    } else {
        bound = common::bind_arguments("_CallbackExecutor.__init__",
                                       {"callback_entity", "threads_counter", {"debug", py::bool_(false)}}, args,
                                       nargs, kwnames);
        entity = bound[0].ptr();
        counter = bound[1].ptr();
        debug = bound[2].ptr();
    }
    init_daemon_thread(g_module, self);
    set(self, names().debug, debug);
    set(self, names().callback_entity, entity);
    set(self, names().threads_counter, counter);
    start(self);
    return Ref::borrow(Py_None);
}

Ref run(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    common::no_arguments("_CallbackExecutor.run", args, nargs, kwnames);
    Ref begin = wall_clock();
    const bool returned = Ref::steal(call_entity(self)).get() != nullptr;
    // A failing call frees its place like any other; the exception then ends this thread and
    // reaches the host's thread machinery unchanged.
    if (!returned) {
        PyObject* raised = common::take_raised();
        if (finish(self, begin)) common::restore_raised(raised);
        else common::chain_raised(raised);
        throw py::error_already_set();
    }
    if (!finish(self, begin)) throw py::error_already_set();
    shed_start_state(self);
    return Ref::borrow(Py_None);
}

}  // namespace

void add_callback_executor(py::module_ m) {
    g_module = m.inc_ref().ptr();
    common::PyClassBuilder cls(m, "_CallbackExecutor", m.attr("threading").attr("Thread"),
                               "Runs one queued call on a daemon thread of its own and reports how long it took.");
    cls.fast_method("__init__", &fast<init>,
                    "__init__($self, callback_entity, threads_counter, debug=False)\n--\n\n"
                    "Stores the call and the counter, then starts the thread.");
    cls.fast_method("run", &fast<run>,
                    "run($self, /)\n--\n\nRuns the call, drops it, then reports its duration to the counter (if any).");
    cls.finish();
}

}  // namespace deferral_pool
