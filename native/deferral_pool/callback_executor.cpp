// _CallbackExecutor: a daemon thread that runs one call and reports its run time to the counter.
#include "pool.hpp"
#include "../common/pyclass.hpp"

namespace deferral_pool {

namespace {

Ref wall_clock(PyObject* module) {
    Ref time = get(module, names().time);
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

// Drops the ended call (as threading.Thread drops its target and arguments after run: executor_list
// keeps every executor for the pool's life), then reports the run time to the counter, if any;
// false with the error set when that raised.
bool finish(PyObject* module, PyObject* self, const Ref& begin) {
    try {
        set(self, names().callback_entity, Py_None);
        Ref counter = get(self, names().threads_counter);
        if (counter.is_none()) return true;
        Ref now = wall_clock(module);
        Ref duration = Ref::take(PyNumber_Subtract(now.get(), begin.get()));
        call_method(counter.get(), names().minus_one, duration.get());
        return true;
    } catch (py::error_already_set& e) {
        e.restore();
        return false;
    }
}

}  // namespace

void add_callback_executor(py::module_ m) {
    common::PyClassBuilder cls(m, "_CallbackExecutor", m.attr("threading").attr("Thread"),
                               "Runs one queued call on a daemon thread of its own and reports how long it took.");
    cls.method(
        "__init__",
        [m](py::handle self, py::handle callback_entity, py::handle threads_counter, py::handle debug) {
            init_thread(m.ptr(), self.ptr());
            set(self.ptr(), names().debug, debug.ptr());
            set(self.ptr(), names().callback_entity, callback_entity.ptr());
            set(self.ptr(), names().threads_counter, threads_counter.ptr());
            start_daemon(self.ptr());
        },
        py::arg("callback_entity"), py::arg("threads_counter"), py::arg("debug") = false);
    cls.method(
        "run",
        [m](py::handle self) {
            Ref begin = wall_clock(m.ptr());
            const bool returned = Ref::steal(call_entity(self.ptr())).get() != nullptr;
            // A failing call frees its place like any other; the exception then ends this thread
            // and reaches the host's thread machinery unchanged.
            if (!returned) {
                PyObject *type, *value, *traceback;
                PyErr_Fetch(&type, &value, &traceback);
                if (finish(m.ptr(), self.ptr(), begin)) PyErr_Restore(type, value, traceback);
                else _PyErr_ChainExceptions(type, value, traceback);
                throw py::error_already_set();
            }
            if (!finish(m.ptr(), self.ptr(), begin)) throw py::error_already_set();
        },
        "Runs the call, drops it, then reports its duration to the counter (if any).");
    cls.finish();
}

}  // namespace deferral_pool
