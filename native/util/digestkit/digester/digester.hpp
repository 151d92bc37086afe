// Shared declarations of util.digestkit.digester: interned keys, item-list digests, the text codec
// and the calculator's operations.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <string_view>

#include "../../../common/module_context.hpp"
#include "sha1.hpp"

namespace digest {
namespace py = pybind11;

// Interned field names and texts, made once at import.
struct Keys {
    PyObject *result, *detail, *path, *issues, *checker, *rule, *msg, *revision, *line;
    PyObject *repo_id, *project_id, *issue_revision_merge_flag, *source_dir, *change_type;
    PyObject *file_hash, *g_file_hash, *g_issue_hash, *issue_hash, *issuedetail_hash;
    PyObject *hash, *g_hash, *name, *scope, *category, *step_id, *depth;
    PyObject *parent_type, *parent_hash, *parent_g_hash;
    PyObject *call, *del, *empty, *dash, *tmp_key;
};
const Keys& keys();

// The module, its logger and the door for errors.
const common::ModuleContext& context();
// A warning on the module logger (a text, formatted already).
void warn(py::handle text);

// One item of a list to digest: a host object, or text the calculator made itself (UTF-8, lone
// surrogates in their three-byte form).
struct Item {
    PyObject* obj = nullptr;
    std::string_view text;
    Item() = default;
    Item(PyObject* o) : obj(o) {}
    Item(py::handle o) : obj(o.ptr()) {}
    Item(std::string_view t) : text(t) {}
};

// A growing byte buffer written through raw pointers: room() before writing, then commit() the end.
class ByteBuffer {
public:
    void clear() { size_ = 0; }
    size_t size() const { return size_; }
    const char* data() const { return data_.get(); }
    // A pointer to the end with at least n writable bytes after it.
    char* room(size_t n) {
        if (n > cap_ - size_) grow(n);
        return data_.get() + size_;
    }
    void commit(const char* end) { size_ = static_cast<size_t>(end - data_.get()); }

private:
    void grow(size_t n);
    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
    size_t cap_ = 0;
};

// Digests of item lists for one operation call: the items joined with "-", then the key item when it
// is set. The joined UTF-8 is written into one buffer and handed to SHA-1 in one piece; an item that
// is not a str, or holds a lone surrogate, takes the host's own join and the codec's escaped fallback
// so that the error, the warnings and the digest stay exactly the host's.
class ItemDigest {
public:
    explicit ItemDigest(py::handle key);

    Sha1Bytes raw(const Item* items, size_t n, bool with_key = true);
    py::str hex(const Item* items, size_t n, bool with_key = true);
    template <size_t N>
    py::str hex(const Item (&items)[N]) { return hex(items, N); }

    // The digests of `head` + `tail_a` and of `head` + `tail_b`, in that order; the common head is
    // compressed once.
    void pair(const Item* head, size_t n_head, const Item* tail_a, const Item* tail_b, size_t n_tail,
              Sha1Bytes& a, Sha1Bytes& b);

private:
    // Appends the items' UTF-8 joined with "-" (and a "-" first when `lead`) to buf_; false when one
    // needs the host's own join.
    bool append(const Item* items, size_t n, bool lead);
    // Appends the key item when it is set (with a "-" first when `lead`).
    void append_key(bool lead);
    Sha1Bytes fallback(const Item* items, size_t n, bool with_key);

    ByteBuffer buf_;
    py::object key_;
    bool key_set_ = false;
    bool key_clean_ = false;
    std::string key_utf8_;
};

// The text form of one identifier of params ("repo_id" / "project_id", the empty text when absent),
// looked up for every item list; str() is reused while the value is the same int or str object.
class IdText {
public:
    explicit IdText(PyObject* key) : key_(key) {}
    py::object get(py::handle params);
    // True when the value last looked up is an int or a str, whose text cannot change.
    bool fixed() const { return bool(text_); }

private:
    PyObject* key_;
    py::object value_;
    py::object text_;
};

py::str hex_text(const Sha1Bytes& digest);

// The codec: `text.encode(encoding)`, and on UnicodeEncodeError two warnings and the text's repr
// without its quotes, encoded the same way.
py::object codec_encode(py::handle text, py::handle encoding);
// A str as it is; bytes by `encoding` when it is truthy, else UTF-8 with GBK "surrogateescape" after
// a UnicodeDecodeError.
py::object codec_decode(py::handle text, py::handle encoding);

// The text form of params' "repo_id" / "project_id", the empty text when absent.
inline py::object id_text(py::handle params, PyObject* key) { return IdText(key).get(params); }

void add_text_codec(py::module_ m);
void add_digester(py::module_ m);

// Operations; `digest` carries the calculator's key.
void normal_hash(py::handle params, ItemDigest& digest);
void ccn_hash(py::handle params, ItemDigest& digest);
void cms_hash(py::handle params, ItemDigest& digest);
void add_issue_detail_hash(py::handle params, ItemDigest& digest);

}  // namespace digest
