// The callback pool: a dispatcher thread that starts one daemon executor thread per queued call,
// under a concurrency limit kept by a counter. All three classes derive from host Python classes
// and keep their state in ordinary instance attributes, so the host can read them.
#pragma once

#include <pybind11/pybind11.h>

namespace deferral_pool {
namespace py = pybind11;

void add_callback_executor(py::module_ m);  // _CallbackExecutor(threading.Thread)
void add_threads_counter(py::module_ m);    // _ThreadsCounter
void add_deferral_pool(py::module_ m);      // DeferralPool(threading.Thread)

// Holds a Python lock object (threading.Lock, RLock or a Condition) for a scope, as `with lock:`
// does. The release is skipped when the thread no longer holds the GIL: a daemon thread that the
// interpreter ends at exit unwinds through here without it.
class Held {
public:
    explicit Held(py::handle lock) : lock_(lock) { lock_.attr("acquire")(); }
    ~Held() {
        if (PyGILState_Check()) lock_.attr("release")();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    py::handle lock_;  // owned by the object whose attribute it is
};

// An attribute as a plain object, for arithmetic and comparisons.
inline py::object field(py::handle self, const char* name) { return self.attr(name); }

// threading.Thread.__init__(self) with the host's defaults (no target, default name).
void init_thread(py::module_ m, py::handle self);
// Marks the thread daemon and starts it.
void start_daemon(py::handle self);

}  // namespace deferral_pool
