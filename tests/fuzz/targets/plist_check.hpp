// The check both property-list targets make: the module's own comparison with plistlib, the one the
// tests use (tests/plistscan/plist_compare.py), over the readers as the module runs them.
#pragma once

#include <string_view>

#include "fuzz_support.hpp"
#include "tool/util/plistscan/plist_load.hpp"

namespace fuzz {

inline void check_plist(std::string_view bytes) {
    static py::object check = reference("tests.plistscan.plist_compare").attr("check");
    static py::object readers = py::module_::import("types").attr("SimpleNamespace")(
        py::arg("_native_load") = py::cpp_function(&plistscan::native_load));
    try {
        check(readers, py::bytes(bytes.data(), bytes.size()));
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_AssertionError)) throw;
        differ("the plist readers against plistlib", e.what(), "(above)");
    }
}

}  // namespace fuzz
