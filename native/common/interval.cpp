#include "interval.hpp"

namespace common {

bool is_tighter_interval(py::handle caller, long own) {
    if (!caller || caller.is_none()) return false;
    py::int_ limit(own);
    const int below = PyObject_RichCompareBool(caller.ptr(), limit.ptr(), Py_LT);
    if (below < 0) {  // no number: the runner's matter for the caller's own run, not a bound here
        PyErr_Clear();
        return false;
    }
    return below == 1;
}

py::dict& bound_interval(py::dict& kwargs, py::handle caller, long own) {
    if (is_tighter_interval(caller, own)) kwargs["interval"] = caller;
    return kwargs;
}

}  // namespace common
