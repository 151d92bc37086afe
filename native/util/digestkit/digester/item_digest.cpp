#include "digester.hpp"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "../../../common/mapping.hpp"
#include "../../../common/text.hpp"
#include "source_lines.hpp"

namespace digest {
namespace {

// Appends the UTF-8 of code points data[0..n) of the given kind; false at a lone surrogate.
template <typename Unit>
bool encode_units(const Unit* data, Py_ssize_t n, std::string& out) {
    for (Py_ssize_t i = 0; i < n; ++i) {
        const uint32_t c = data[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            if (c >= 0xD800 && c <= 0xDFFF) return false;
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

// The UTF-8 of a str without lone surrogates; false for anything else. ASCII text is read in place;
// other text is encoded into `scratch` (not through the str's own UTF-8 cache, which would stay on
// the host's objects for their lifetime).
bool clean_utf8(PyObject* obj, std::string_view& out, std::string& scratch) {
    if (!PyUnicode_Check(obj)) return false;
    const Py_ssize_t n = PyUnicode_GET_LENGTH(obj);
    if (PyUnicode_IS_ASCII(obj)) {
        out = std::string_view(static_cast<const char*>(PyUnicode_DATA(obj)), static_cast<size_t>(n));
        return true;
    }
    scratch.clear();
    bool ok = false;
    switch (PyUnicode_KIND(obj)) {
        case PyUnicode_1BYTE_KIND: ok = encode_units(PyUnicode_1BYTE_DATA(obj), n, scratch); break;
        case PyUnicode_2BYTE_KIND: ok = encode_units(PyUnicode_2BYTE_DATA(obj), n, scratch); break;
        default: ok = encode_units(PyUnicode_4BYTE_DATA(obj), n, scratch); break;
    }
    out = scratch;
    return ok;
}

const std::string_view kSeparator("-");

}  // namespace

ItemDigest::ItemDigest(py::handle key) : key_(py::reinterpret_borrow<py::object>(key)) {
    key_set_ = common::truthy(key_);
    key_clean_ = key_set_ && clean_utf8(key_.ptr(), key_utf8_, key_scratch_);
}

std::string& ItemDigest::scratch() {
    if (scratch_used_ == scratch_.size()) scratch_.emplace_back();
    return scratch_[scratch_used_++];
}

bool ItemDigest::views(const Item* items, size_t n, std::string_view* out) {
    for (size_t i = 0; i < n; ++i) {
        if (items[i].obj) {
            if (PyUnicode_Check(items[i].obj) && PyUnicode_IS_ASCII(items[i].obj)) {
                out[i] = std::string_view(static_cast<const char*>(PyUnicode_DATA(items[i].obj)),
                                          static_cast<size_t>(PyUnicode_GET_LENGTH(items[i].obj)));
            } else if (!clean_utf8(items[i].obj, out[i], scratch())) {
                return false;
            }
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
    scratch_used_ = 0;
    if (!views(items, n, views_of) || (keyed && !key_clean_)) return fallback(items, n, with_key);
    sha_.reset();
    feed(sha_, views_of, n, false);
    if (keyed) feed(sha_, &key_utf8_, 1, n > 0);
    return sha_.finish();
}

void ItemDigest::pair(const Item* head, size_t n_head, const Item* tail_a, const Item* tail_b, size_t n_tail,
                      Sha1Bytes& a, Sha1Bytes& b) {
    std::string_view h[8], ta[8], tb[8];
    scratch_used_ = 0;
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
