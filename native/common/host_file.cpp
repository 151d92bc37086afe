/*
 * A failed read still closes the file and rethrows the read's exception; otherwise close runs
 * before the data is returned.
 */
#include "host_file.hpp"

namespace common {

py::object read_host_file(py::handle path, const char* mode) {
    py::object file = py::module_::import("io").attr("open")(path, mode);
    py::object data;
    try {
        data = file.attr("read")();
    } catch (...) {
        file.attr("close")();
        throw;
    }
    file.attr("close")();
    return data;
}

}  // namespace common
