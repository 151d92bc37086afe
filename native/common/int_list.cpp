/*
 * Fills a list of preset length slot by slot with new ints; PyList_SET_ITEM takes each reference.
 */
#include "int_list.hpp"

namespace common {

py::list int_list(const std::vector<long long>& values) {
    py::list out(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        PyObject* n = PyLong_FromLongLong(values[i]);
        if (!n) throw py::error_already_set();
        PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), n);
    }
    return out;
}

}  // namespace common
