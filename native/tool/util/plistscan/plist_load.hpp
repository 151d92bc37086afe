// Loading a report: the native readers where they are sure, else plistlib's `load`; and the host
// objects plistlib would give for the whole report or for single values of it.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "plist_document.hpp"

namespace plistscan {
namespace py = pybind11;

// Host objects for the nodes of a document, each node built once (so shared and cyclic binary
// references stay shared, as plistlib builds them). Throws Unsure for a value only plistlib can
// build or refuse exactly, or the host's error of a value's constructor.
class TreeBuilder {
public:
    struct Unsure {};
    explicit TreeBuilder(const plist::Document& doc) : doc_(doc), made_(doc.nodes.size()) {}
    py::object root();
    py::object build(uint32_t index, int depth = 0);

private:
    py::object key(const std::string& text);

    const plist::Document& doc_;
    std::vector<py::object> made_;
    std::unordered_map<std::string, py::object> keys_;
};

// A report file as read: the native document when the readers answered, else plistlib's root.
struct LoadedReport {
    py::bytes data;
    std::optional<plist::Document> doc;
    py::object root;  // set when doc is not
};

// Reads the file at `path` through the host (its own errors for a missing file) and parses it.
LoadedReport read_report(py::handle path, py::handle load);
// The whole root as plistlib gives it (plistlib's own load, and its errors, where the builder is unsure).
py::object root_of(LoadedReport& report, py::handle load);

// (taken, root): the native readers' root and true, or (False, None) where they leave the bytes to
// plistlib. For checking the readers against plistlib.
py::tuple native_load(py::bytes data);

}  // namespace plistscan
