#include "interval.hpp"

#include <algorithm>
#include <cmath>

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

double wait_limit(py::handle caller) {
    constexpr double kDefault = 180;
    if (!caller || caller.is_none() || PyBool_Check(caller.ptr()) || !PyNumber_Check(caller.ptr())) return kDefault;
    const double seconds = PyFloat_AsDouble(caller.ptr());
    if (seconds == -1 && PyErr_Occurred()) {  // a number too big for a double, or one without __float__
        PyErr_Clear();
        return kDefault;
    }
    if (std::isnan(seconds)) return kDefault;
    // Clamped to what a deadline can hold; a caller's infinity still waits for decades.
    return seconds < 0 ? 0 : std::min(seconds, 1e9);
}

}  // namespace common
