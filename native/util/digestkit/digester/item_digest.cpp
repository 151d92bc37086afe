/*
 * Builds the SHA-1 fingerprints of item lists. Each item's UTF-8 is written straight into one
 * reusable ByteBuffer, with "-" between items and the key last, and the buffer is hashed in a
 * single call. raw serves one list; pair serves two lists that share a head, sharing one buffer.
 * Both drop to fallback when an item is not a str, holds a lone surrogate, or the key is such an
 * item: fallback builds a host list, joins it with str.join and encodes it through codec_encode.
 * IdText caches the str() of an identifier between lookups.
 */
#include "digester.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "../../../common/mapping.hpp"
#include "../../../common/text.hpp"
#include "copy_bytes.hpp"
#include "source_lines.hpp"
#include "utf8_encode.hpp"

namespace digest {
namespace {

// Writes the UTF-8 of a str at `buf`'s end; false for anything else and for a lone surrogate. Not
// through the str's own UTF-8 cache, which would stay on the host's objects for their lifetime.
bool append_str(PyObject* obj, ByteBuffer& buf) {
    // Anything but a str goes to the fallback, whose host join then raises the host's own
    // TypeError.
    if (!PyUnicode_Check(obj)) return false;
    const size_t n = static_cast<size_t>(PyUnicode_GET_LENGTH(obj));
    // An ASCII str's storage already is its UTF-8, one byte per unit, so it is copied as it
    // stands.
    if (PyUnicode_IS_ASCII(obj)) {
        char* out = buf.room(n);
        copy_bytes(out, PyUnicode_DATA(obj), n);
        buf.commit(out + n);
        return true;
    }
    // At most 2, 3 or 4 bytes per unit of the 1-, 2- or 4-byte kind.
    const int kind = PyUnicode_KIND(obj);
    // Worst-case room: a 1-byte unit above 0x7F takes 2 bytes and a 2-byte unit up to 3. For
    // example, 10 units of the 2-byte kind reserve 30 bytes.
    char* out = buf.room(n * (kind == PyUnicode_4BYTE_KIND ? 4 : kind + 1));
    switch (kind) {
        case PyUnicode_1BYTE_KIND: out = utf8_from_ucs1(PyUnicode_1BYTE_DATA(obj), n, out); break;
        case PyUnicode_2BYTE_KIND: out = utf8_from_ucs2(PyUnicode_2BYTE_DATA(obj), n, out); break;
        default: out = utf8_from_ucs4(PyUnicode_4BYTE_DATA(obj), n, out); break;
    }
    // A lone surrogate makes the encoder return null; nothing is committed, so the bytes written
    // past the old end do not count.
    if (!out) return false;
    buf.commit(out);
    return true;
}

}  // namespace

void ByteBuffer::grow(size_t n) {
    // The new capacity is the needed size, twice the old capacity, or 1024, whichever is largest.
    // With size 1000, cap 1024 and n 100 this gives max(1100, 2048) = 2048.
    const size_t cap = std::max(size_ + n, std::max<size_t>(2 * cap_, 1024));
    std::unique_ptr<char[]> data(new char[cap]);
    if (size_) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    cap_ = cap;
}

// Only a truthy key is taken in. When it is a str without a lone surrogate, its UTF-8 is kept in
// key_utf8_ (buf_ serves as scratch and is cleared before each digest); otherwise key_clean_ stays
// false and every keyed digest takes the fallback.
ItemDigest::ItemDigest(py::handle key) : key_(py::reinterpret_borrow<py::object>(key)) {
    key_set_ = common::truthy(key_);
    if (key_set_ && append_str(key_.ptr(), buf_)) {
        key_clean_ = true;
        key_utf8_.assign(buf_.data(), buf_.size());
    }
}

bool ItemDigest::append(const Item* items, size_t n, bool lead) {
    for (size_t i = 0; i < n; ++i) {
        // A dash goes before every item but the first, and also before the first when `lead` says
        // something precedes it.
        if (i || lead) {
            char* out = buf_.room(1);
            *out = '-';
            buf_.commit(out + 1);
        }
        if (items[i].obj) {
            if (!append_str(items[i].obj, buf_)) return false;
        } else {
            // Calculator-made text carrying a surrogate's three-byte form cannot go to SHA-1 as it
            // is, so the host's path encodes it.
            if (has_surrogate(items[i].text)) return false;
            char* out = buf_.room(items[i].text.size());
            copy_bytes(out, items[i].text.data(), items[i].text.size());
            buf_.commit(out + items[i].text.size());
        }
    }
    return true;
}

void ItemDigest::append_key(bool lead) {
    if (!key_set_) return;
    // One extra byte of room for the optional leading dash.
    char* out = buf_.room(key_utf8_.size() + 1);
    if (lead) *out++ = '-';
    copy_bytes(out, key_utf8_.data(), key_utf8_.size());
    buf_.commit(out + key_utf8_.size());
}

Sha1Bytes ItemDigest::raw(const Item* items, size_t n, bool with_key) {
    const bool keyed = with_key && key_set_;
    buf_.clear();
    // Clean items are not enough: a key that is set but not clean also sends the whole list to the
    // fallback, and the partly written buffer is dropped.
    if (!append(items, n, false) || (keyed && !key_clean_)) return fallback(items, n, with_key);
    // The key gets a dash only after at least one item, so an empty list digests the key alone.
    if (keyed) append_key(n > 0);
    return sha1(buf_.data(), buf_.size());
}

void ItemDigest::pair(const Item* head, size_t n_head, const Item* tail_a, const Item* tail_b, size_t n_tail,
                      Sha1Bytes& a, Sha1Bytes& b) {
    // One buffer: the head, tail a and its key, tail b and its key.
    buf_.clear();
    // Tails take a leading dash only after a nonempty head. The key takes one when any item at all
    // precedes it.
    const bool lead = n_head > 0, key_lead = n_head + n_tail > 0;
    // A key that is set but not clean stops the buffer before anything is written.
    bool clean = (!key_set_ || key_clean_) && append(head, n_head, false);
    const size_t head_end = buf_.size();
    clean = clean && append(tail_a, n_tail, lead);
    // The key follows tail a only while everything is clean; a_end then marks the end of the first
    // full message.
    if (clean) append_key(key_lead);
    const size_t a_end = buf_.size();
    clean = clean && append(tail_b, n_tail, lead);
    // Either list needs the host: both full lists, at most 16 items, are rebuilt and each goes
    // through raw, which adds the key and takes the fallback on its own.
    if (!clean) {
        Item all[16];
        if (n_head + n_tail > 16) throw std::length_error("item list too long");
        for (size_t i = 0; i < n_head; ++i) all[i] = head[i];
        for (size_t i = 0; i < n_tail; ++i) all[n_head + i] = tail_a[i];
        a = raw(all, n_head + n_tail);
        for (size_t i = 0; i < n_tail; ++i) all[n_head + i] = tail_b[i];
        b = raw(all, n_head + n_tail);
        return;
    }
    append_key(key_lead);
    const char* data = buf_.data();
    // The head bytes are compressed once; a is the SHA-1 of head + tail a + key and b of head +
    // tail b + key.
    sha1_pair(data, head_end, data + head_end, a_end - head_end, data + a_end, buf_.size() - a_end, a, b);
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
    // The host's "-".join: a non-str item raises its TypeError here.
    PyObject* joined = PyUnicode_Join(keys().dash, list.ptr());
    if (!joined) throw py::error_already_set();
    // On a UnicodeEncodeError the codec warns and encodes the repr without its quotes, so the
    // digest matches the host's.
    py::object bytes = codec_encode(py::reinterpret_steal<py::object>(joined), py::str("UTF-8"));
    if (!PyBytes_Check(bytes.ptr())) throw py::type_error("the codec did not give bytes");
    char* data = nullptr;
    Py_ssize_t size = 0;
    PyBytes_AsStringAndSize(bytes.ptr(), &data, &size);
    return sha1(data, static_cast<size_t>(size));
}

py::str ItemDigest::hex(const Item* items, size_t n, bool with_key) { return hex_text(raw(items, n, with_key)); }

py::str hex_text(const Sha1Bytes& digest) {
    // A 40-character ASCII str whose storage is filled with the hex digits in place.
    PyObject* s = PyUnicode_New(40, 127);
    if (!s) throw py::error_already_set();
    to_hex(digest, static_cast<char*>(PyUnicode_DATA(s)));
    return py::reinterpret_steal<py::str>(s);
}

py::object IdText::get(py::handle params) {
    py::object value = common::get_or(params, key_, keys().empty);
    // The cached text is reused only for the very same int or str object.
    if (value.ptr() == value_.ptr() && text_) return text_;
    PyObject* s = PyObject_Str(value.ptr());
    if (!s) throw py::error_already_set();
    py::object text = py::reinterpret_steal<py::object>(s);
    // Kept only for types whose str() cannot change between two calls on the same object.
    const bool fixed = PyUnicode_CheckExact(value.ptr()) || PyLong_CheckExact(value.ptr());
    // Any other type clears the cache, so the next lookup calls str() again.
    value_ = fixed ? value : py::object();
    text_ = fixed ? text : py::object();
    return text;
}

}  // namespace digest
