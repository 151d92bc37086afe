// Module body of tool.util.plistscan: os, plistlib's load, the host's LogPrinter, GENRES, PlistParser.
#include "../../../common/host_import.hpp"
#include "genres.hpp"
#include "plist_load.hpp"
#include "reader.hpp"

namespace py = pybind11;

// PlistParser's methods look up os, load, LogPrinter and GENRES on this module when they are
// called, so these attributes are set before the class is added.
PYBIND11_MODULE(plistscan, m) {
    m.doc() = "\nClang 工具类\n";
    common::import_modules(m, {"os"});
    common::import_from(m, "plistlib", {"load"});
    common::import_from(m, "util.logutil", {"LogPrinter"});
    m.attr("GENRES") = plistscan::make_genres();
    plistscan::add_plist_parser(m);
    // _native_load runs only the native readers, with no plistlib fallback.
    m.def("_native_load", &plistscan::native_load, py::arg("data"),
          "(True, root) as the built-in readers load the property list in data, or (False, None) where they leave it "
          "to plistlib.");
}
