// Module `deferral_pool`: runs queued callbacks, each on a daemon thread of its own.
#include "../../common/host_import.hpp"
#include "pool.hpp"

namespace deferral_pool {

void init_thread(py::module_ m, py::handle self) {
    m.attr("threading").attr("Thread").attr("__init__")(self);
}

void start_daemon(py::handle self) {
    self.attr("daemon") = true;
    self.attr("start")();
}

}  // namespace deferral_pool

PYBIND11_MODULE(deferral_pool, m) {
    namespace py = pybind11;
    common::import_modules(m, {"time", "collections", "queue", "threading"});
    m.attr("_CallbackEntity") =
        m.attr("collections").attr("namedtuple")("CallbackEntity", py::make_tuple("callback", "args", "kwargs"));
    deferral_pool::add_callback_executor(m);
    deferral_pool::add_threads_counter(m);
    deferral_pool::add_deferral_pool(m);
}
