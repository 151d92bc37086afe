// The rule table: clang diagnostic type text -> rule name.
#pragma once

#include <pybind11/pybind11.h>

namespace plistscan {
namespace py = pybind11;

// A new dict of the 64 entries, in table order.
py::dict make_genres();

}  // namespace plistscan
