// Shared declarations of task.basic.datahandler.defectmark.
#pragma once

#include <pybind11/pybind11.h>

#include "../../../../common/module_context.hpp"
#include "../../../../common/pyclass.hpp"

namespace defectmark {
namespace py = pybind11;

// The module and its logger.
common::ModuleContext& context();
// A module attribute, looked up now so that a host (or a test) can rebind it.
inline py::object module_attr(const char* name) { return context().module().attr(name); }

void add_job(py::module_ m);               // DefectMarkJob
void add_handler(py::module_ m);           // DefectMark

}  // namespace defectmark
