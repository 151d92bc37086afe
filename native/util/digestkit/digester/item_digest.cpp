#include "digester.hpp"

#include <vector>

#include "../../../common/mapping.hpp"
#include "../../../common/text.hpp"
#include "source_lines.hpp"

namespace digest {
namespace {

// The UTF-8 of a str without lone surrogates; false for anything else.
bool clean_utf8(PyObject* obj, std::string_view& out) {
    if (!PyUnicode_Check(obj)) return false;
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(obj, &size);
    if (!data) {
        PyErr_Clear();
        return false;
    }
    out = std::string_view(data, static_cast<size_t>(size));
    return true;
}

const std::string_view kSeparator("-");

}  // namespace

ItemDigest::ItemDigest(py::handle key) : key_(py::reinterpret_borrow<py::object>(key)) {
    key_set_ = common::truthy(key_);
}

Sha1Bytes ItemDigest::raw(const Item* items, size_t n, bool with_key) {
    // Views stay valid: every object is held by the caller, and the key by this digest.
    std::string_view pieces[16];
    std::vector<std::string_view> more;
    std::string_view* views = pieces;
    const size_t total = n + (with_key && key_set_ ? 1 : 0);
    if (total > 16) {
        more.resize(total);
        views = more.data();
    }
    for (size_t i = 0; i < n; ++i) {
        if (items[i].obj) {
            if (!clean_utf8(items[i].obj, views[i])) return fallback(items, n, with_key);
        } else {
            if (has_surrogate(items[i].text)) return fallback(items, n, with_key);
            views[i] = items[i].text;
        }
    }
    if (total > n && !clean_utf8(key_.ptr(), views[n])) return fallback(items, n, with_key);

    sha_.reset();
    for (size_t i = 0; i < total; ++i) {
        if (i) sha_.update(kSeparator);
        sha_.update(views[i]);
    }
    return sha_.finish();
}

Sha1Bytes ItemDigest::fallback(const Item* items, size_t n, bool with_key) {
    py::list list;
    for (size_t i = 0; i < n; ++i) {
        if (items[i].obj) {
            list.append(py::handle(items[i].obj));
        } else {
            PyObject* s = PyUnicode_DecodeUTF8(items[i].text.data(), static_cast<Py_ssize_t>(items[i].text.size()),
                                               "surrogatepass");
            if (!s) throw py::error_already_set();
            list.append(py::reinterpret_steal<py::object>(s));
        }
    }
    if (with_key && key_set_) list.append(key_);
    PyObject* joined = PyUnicode_Join(keys().dash, list.ptr());
    if (!joined) throw py::error_already_set();
    py::object bytes = codec_encode(py::reinterpret_steal<py::object>(joined), py::str("UTF-8"));
    if (!PyBytes_Check(bytes.ptr())) throw py::type_error("the codec did not give bytes");
    char* data = nullptr;
    Py_ssize_t size = 0;
    PyBytes_AsStringAndSize(bytes.ptr(), &data, &size);
    sha_.reset();
    sha_.update(std::string_view(data, static_cast<size_t>(size)));
    return sha_.finish();
}

py::str ItemDigest::hex(const Item* items, size_t n, bool with_key) { return hex_text(raw(items, n, with_key)); }

py::str hex_text(const Sha1Bytes& digest) {
    PyObject* s = PyUnicode_New(40, 127);
    if (!s) throw py::error_already_set();
    to_hex(digest, static_cast<char*>(PyUnicode_DATA(s)));
    return py::reinterpret_steal<py::str>(s);
}

py::object id_text(py::handle params, PyObject* key) {
    py::object value = common::get_or(params, key, keys().empty);
    PyObject* s = PyObject_Str(value.ptr());
    if (!s) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(s);
}

}  // namespace digest
