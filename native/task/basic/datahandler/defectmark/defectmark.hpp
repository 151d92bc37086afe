// Shared declarations of task.basic.datahandler.defectmark.
#pragma once

#include <pybind11/pybind11.h>

#include "../../../../common/pyclass.hpp"

namespace defectmark {
namespace py = pybind11;

void set_module(py::module_ m);
// A module attribute, looked up now so that a host (or a test) can rebind it.
py::object module_attr(const char* name);

void add_job(py::module_ m);               // DefectMarkJob
void add_handler(py::module_ m);           // DefectMark

}  // namespace defectmark
