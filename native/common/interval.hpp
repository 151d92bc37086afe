// The stall limit of the runs inside one call. The caller's limit bounds every run of the call: an
// inner operation that keeps a limit of its own (180 seconds, say) gets the caller's where that is the
// tighter one, and keeps its own where the caller gave none (None) or a looser one.
#pragma once

#include <pybind11/pybind11.h>

namespace common {
namespace py = pybind11;

// True when `caller` is a tighter stall limit than `own`: a number below it. None (no limit) and a
// value that does not compare with a number are not.
bool is_tighter_interval(py::handle caller, long own);

// Puts `caller` under "interval" in the keywords of an inner call when it is the tighter limit; else
// the keywords stay as they were, so a call with the usual limits is made exactly as before.
py::dict& bound_interval(py::dict& kwargs, py::handle caller, long own = 180);

// The longest a call may wait on something other than a run's output (a FIFO's reader, say): the
// caller's interval in seconds when it is a number (below 0 counts as 0), else the default of 180
// seconds, so no wait is without bound.
double wait_limit(py::handle caller);

}  // namespace common
