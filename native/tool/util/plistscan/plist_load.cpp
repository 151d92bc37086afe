/*
 * Turns report bytes into Python objects. The native XML or binary reader runs first, and
 * TreeBuilder turns its Document into host objects; plistlib's load takes over when a reader
 * defers, or when the builder throws Unsure or an ordinary exception. read_report reads the file
 * and parses it with the GIL released, leaving either the document or plistlib's root. root_of
 * builds the root once and caches it in the report, and native_load returns the native result
 * alone as a (taken, root) tuple.
 */
#include "plist_load.hpp"

#include "../../../common/host_file.hpp"
#include "../../../common/text.hpp"
#include "plist_document.hpp"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace plistscan {
namespace {

// Nesting deeper than this makes build throw Unsure, so plistlib builds the value instead.
constexpr int kMaxDepth = 1000;

py::object module_attr(const char* module, const char* name) { return py::module_::import(module).attr(name); }

// Any format other than XML or binary gives nullopt, so plistlib decides.
std::optional<plist::Document> read_native(std::string_view data) {
    switch (plist::detect_format(data)) {
        case plist::Format::Xml: return plist::read_xml(data);
        case plist::Format::Binary: return plist::read_binary(data);
        default: return std::nullopt;
    }
}

// plistlib's own reading of bytes, for everything the native readers leave to it.
py::object plistlib_load(py::bytes data, py::handle load) {
    // load takes a stream, so the bytes are wrapped in a BytesIO.
    py::object stream = py::module_::import("io").attr("BytesIO")(data);
    return py::reinterpret_borrow<py::object>(load)(stream);
}

}  // namespace

py::object TreeBuilder::key(const std::string& text) {
    // Keys repeat across a report ("location", "line", ...): one str per distinct key.
    auto it = keys_.find(text);
    if (it != keys_.end()) return it->second;
    py::object k = common::from_utf8(text);
    keys_.emplace(text, k);
    return k;
}

py::object TreeBuilder::root() {
    // A root of -1 stands for plistlib's None root.
    if (doc_.root < 0) return py::none();
    return build(static_cast<uint32_t>(doc_.root), 0);
}

py::object TreeBuilder::build(uint32_t index, int depth) {
    // A node that was already built returns the same object, so shared and cyclic references stay
    // identical.
    if (made_[index]) return made_[index];
    if (depth > kMaxDepth) throw Unsure{};
    const plist::Node& n = doc_.nodes[index];
    py::object out;
    switch (n.kind) {
        case plist::Kind::Null: out = py::none(); break;
        case plist::Kind::Bool: out = py::bool_(n.flag); break;
        case plist::Kind::Int: out = py::reinterpret_steal<py::object>(PyLong_FromLongLong(n.integer)); break;
        case plist::Kind::Real: out = py::float_(n.real); break;
        case plist::Kind::Date: {
            // plistlib: datetime(2001, 1, 1) + timedelta(seconds=f)
            py::object datetime = module_attr("datetime", "datetime");
            py::object timedelta = module_attr("datetime", "timedelta");
            out = datetime(2001, 1, 1).attr("__add__")(timedelta(py::arg("seconds") = n.real));
            // If datetime's __add__ returns NotImplemented, plistlib decides instead.
            if (out.is(py::reinterpret_borrow<py::object>(Py_NotImplemented))) throw Unsure{};
            break;
        }
        case plist::Kind::XmlDate: {
            py::tuple args(n.parts.size());
            for (size_t i = 0; i < n.parts.size(); ++i) args[i] = py::int_(n.parts[i]);
            // The parts are passed to datetime positionally, in the order the text gave them.
            out = module_attr("datetime", "datetime")(*args);
            break;
        }
        case plist::Kind::Data: out = py::bytes(n.text); break;
        // The base64 text is decoded by binascii.a2b_base64.
        case plist::Kind::Base64: out = module_attr("binascii", "a2b_base64")(py::bytes(n.text)); break;
        case plist::Kind::String: out = common::from_utf8(n.text); break;
        case plist::Kind::Uid: out = module_attr("plistlib", "UID")(py::int_(n.integer)); break;
        case plist::Kind::Array: {
            py::list list;
            // The list is recorded in made_ before its items, so a cyclic reference finds it.
            made_[index] = list;
            for (uint32_t item : n.items) list.append(build(item, depth + 1));
            out = list;
            break;
        }
        case plist::Kind::Dict: {
            py::dict dict;
            made_[index] = dict;
            // The same assignments in the same order as plistlib: a repeated key keeps its first
            // place and takes the last value.
            for (size_t i = 0; i < n.items.size(); ++i) {
                py::object value = build(n.items[i], depth + 1);
                // A failed insertion raises the host's error, such as one for an unhashable key.
                if (PyDict_SetItem(dict.ptr(), key(n.keys[i]).ptr(), value.ptr()) < 0) throw py::error_already_set();
            }
            out = dict;
            break;
        }
    }
    made_[index] = out;
    return out;
}

LoadedReport read_report(py::handle path, py::handle load) {
    py::object data = common::read_host_file(path, "rb");
    LoadedReport report;
    // report.data keeps the bytes alive, and the view below points into its buffer.
    report.data = py::reinterpret_borrow<py::bytes>(data);
    const std::string_view bytes(PyBytes_AS_STRING(data.ptr()), static_cast<size_t>(PyBytes_GET_SIZE(data.ptr())));
    {
        py::gil_scoped_release unlocked;  // `data` is immutable and held here
        // read_native touches no Python objects, which is why the GIL can be released around it.
        report.doc = read_native(bytes);
    }
    // On nullopt, plistlib reads the bytes, and its exceptions propagate to the caller.
    if (!report.doc) report.root = plistlib_load(report.data, load);
    return report;
}

py::object root_of(LoadedReport& report, py::handle load) {
    // A root that is already built or loaded is returned as is.
    if (report.root) return report.root;
    try {
        // report.doc is set whenever root is not, as read_report leaves them.
        report.root = TreeBuilder(*report.doc).root();
    } catch (const TreeBuilder::Unsure&) {
        report.root = plistlib_load(report.data, load);
    } catch (const py::error_already_set& e) {
        // A value plistlib builds with the same call fails there too, with its own context; an
        // interruption is not retried.
        if (!e.matches(PyExc_Exception)) throw;
        report.root = plistlib_load(report.data, load);
    }
    return report.root;
}

py::tuple native_load(py::bytes data) {
    const std::string_view bytes(PyBytes_AS_STRING(data.ptr()), static_cast<size_t>(PyBytes_GET_SIZE(data.ptr())));
    std::optional<plist::Document> doc = read_native(bytes);
    if (doc) {
        try {
            // Here the reader runs with the GIL held, and an Unsure or any host error from
            // building gives (False, None).
            return py::make_tuple(true, TreeBuilder(*doc).root());
        } catch (const TreeBuilder::Unsure&) {
        } catch (const py::error_already_set&) {
        }
    }
    return py::make_tuple(false, py::none());
}

}  // namespace plistscan
