// Shared declarations of task.jobpilot.
#pragma once

#include <pybind11/pybind11.h>

#include "../../common/module_context.hpp"

namespace jobpilot {
namespace py = pybind11;

// The module's context, bound once by the module body; every host name is looked up on the module at
// call time, so a host (or a test) can rebind one.
const common::ModuleContext& context();
py::module_ module();
// Binds the context and resolves the error kinds; module body only.
void bind(py::module_ m);

// Builds TaskRunner and binds it in the module.
void make_task_runner_class(py::module_ m);

}  // namespace jobpilot
