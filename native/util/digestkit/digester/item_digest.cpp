#include "digester.hpp"

#include <stdexcept>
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
    key_clean_ = key_set_ && clean_utf8(key_.ptr(), key_utf8_);
}

bool ItemDigest::views(const Item* items, size_t n, std::string_view* out) {
    for (size_t i = 0; i < n; ++i) {
        if (items[i].obj) {
            if (!clean_utf8(items[i].obj, out[i])) return false;
        } else {
            if (has_surrogate(items[i].text)) return false;
            out[i] = items[i].text;
        }
    }
    return true;
}

void ItemDigest::feed(Sha1& sha, const std::string_view* pieces, size_t n, bool lead) {
    for (size_t i = 0; i < n; ++i) {
        if (i || lead) sha.update(kSeparator);
        sha.update(pieces[i]);
    }
}

Sha1Bytes ItemDigest::raw(const Item* items, size_t n, bool with_key) {
    // Views stay valid: every object is held by the caller, and the key by this digest.
    std::string_view pieces[16];
    std::vector<std::string_view> more;
    std::string_view* views_of = pieces;
    if (n > 16) {
        more.resize(n);
        views_of = more.data();
    }
    const bool keyed = with_key && key_set_;
    if (!views(items, n, views_of) || (keyed && !key_clean_)) return fallback(items, n, with_key);
    sha_.reset();
    feed(sha_, views_of, n, false);
    if (keyed) feed(sha_, &key_utf8_, 1, n > 0);
    return sha_.finish();
}

void ItemDigest::pair(const Item* head, size_t n_head, const Item* tail_a, const Item* tail_b, size_t n_tail,
                      Sha1Bytes& a, Sha1Bytes& b) {
    std::string_view h[8], ta[8], tb[8];
    if (n_head > 8 || n_tail > 8 || !views(head, n_head, h) || !views(tail_a, n_tail, ta) ||
        !views(tail_b, n_tail, tb) || (key_set_ && !key_clean_)) {
        Item all[16];
        if (n_head + n_tail > 16) throw std::length_error("item list too long");
        for (size_t i = 0; i < n_head; ++i) all[i] = head[i];
        for (size_t i = 0; i < n_tail; ++i) all[n_head + i] = tail_a[i];
        a = raw(all, n_head + n_tail);
        for (size_t i = 0; i < n_tail; ++i) all[n_head + i] = tail_b[i];
        b = raw(all, n_head + n_tail);
        return;
    }
    sha_.reset();
    feed(sha_, h, n_head, false);
    fork_.fork_from(sha_);
    feed(fork_, ta, n_tail, n_head > 0);
    if (key_set_) feed(fork_, &key_utf8_, 1, n_head + n_tail > 0);
    a = fork_.finish();
    feed(sha_, tb, n_tail, n_head > 0);
    if (key_set_) feed(sha_, &key_utf8_, 1, n_head + n_tail > 0);
    b = sha_.finish();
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

py::object IdText::get(py::handle params) {
    py::object value = common::get_or(params, key_, keys().empty);
    if (value.ptr() == value_.ptr() && text_) return text_;
    PyObject* s = PyObject_Str(value.ptr());
    if (!s) throw py::error_already_set();
    py::object text = py::reinterpret_steal<py::object>(s);
    // Only types whose str() cannot change between two calls on the same object.
    if (PyUnicode_CheckExact(value.ptr()) || PyLong_CheckExact(value.ptr())) {
        value_ = value;
        text_ = text;
    }
    return text;
}

}  // namespace digest
