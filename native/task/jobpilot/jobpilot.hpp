// Shared declarations of task.jobpilot.
#pragma once

#include <pybind11/pybind11.h>

namespace jobpilot {
namespace py = pybind11;

// The module object, bound once by the module body; every host name is looked up on it at call time,
// so a host (or a test) can rebind one.
py::module_ module();
void set_module(py::module_ m);

// Builds TaskRunner and binds it in the module.
void make_task_runner_class(py::module_ m);

}  // namespace jobpilot
