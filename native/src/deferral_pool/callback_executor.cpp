// _CallbackExecutor: a daemon thread that runs one call and reports its run time to the counter.
#include "pool.hpp"
#include "../../common/pyclass.hpp"

namespace deferral_pool {

namespace {

py::object wall_clock(py::module_ m) { return m.attr("time").attr("time")(); }

}  // namespace

void add_callback_executor(py::module_ m) {
    common::PyClassBuilder cls(m, "_CallbackExecutor", m.attr("threading").attr("Thread"),
                               "Runs one queued call on a daemon thread of its own and reports how long it took.");
    cls.method(
        "__init__",
        [m](py::object self, py::object callback_entity, py::object threads_counter, py::object debug) {
            init_thread(m, self);
            self.attr("debug") = debug;
            self.attr("callback_entity") = callback_entity;
            self.attr("threads_counter") = threads_counter;
            start_daemon(self);
        },
        py::arg("callback_entity"), py::arg("threads_counter"), py::arg("debug") = false);
    cls.method(
        "run",
        [m](py::object self) {
            py::object entity = self.attr("callback_entity");
            py::object counter = self.attr("threads_counter");
            py::object begin = wall_clock(m);
            // A failing call frees its place like any other; the exception then ends this thread
            // and reaches the host's thread machinery unchanged.
            auto report = [&] {
                if (!counter.is_none()) counter.attr("minus_one")(wall_clock(m) - begin);
            };
            try {
                entity.attr("callback")(*entity.attr("args"), **entity.attr("kwargs"));
            } catch (py::error_already_set&) {
                report();
                throw;
            }
            report();
        },
        "Runs the call, then reports its duration to the counter (if any).");
    cls.finish();
}

}  // namespace deferral_pool
