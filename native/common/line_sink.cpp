#include "line_sink.hpp"

#include <cstring>

#include "c_callback.hpp"
#include "text.hpp"

namespace common {

// While every line is ASCII the bytes go straight into the str that will be the result, grown by
// realloc (which moves big blocks by remapping, not copying), so each byte is written once. The
// first other line moves what there is into a byte buffer that is decoded at the end.
struct JoinedLines::Buffer {
    std::string separator;
    PyObject* text = nullptr;  // the ASCII str being filled (only reference), or null
    size_t size = 0, capacity = 0;
    std::string bytes;         // the UTF-8 bytes once a line was not ASCII
    bool ascii = true;
    bool any = false;

    ~Buffer() { Py_XDECREF(text); }

    bool reserve(size_t need) {
        if (need <= capacity) return true;
        size_t grown = capacity ? capacity * 2 : size_t{1} << 16;
        if (grown < need) grown = need;
        if (!text) {
            text = PyUnicode_New(static_cast<Py_ssize_t>(grown), 127);
            if (!text) return false;
        } else if (PyUnicode_Resize(&text, static_cast<Py_ssize_t>(grown)) != 0) {
            return false;
        }
        capacity = grown;
        return true;
    }

    bool append(const char* data, size_t n) {
        if (!ascii) {
            bytes.append(data, n);
            return true;
        }
        if (!reserve(size + n)) return false;
        std::memcpy(static_cast<char*>(PyUnicode_DATA(text)) + size, data, n);
        size += n;
        return true;
    }

    void leave_ascii() {
        if (!ascii) return;
        if (text) bytes.assign(static_cast<const char*>(PyUnicode_DATA(text)), size);
        Py_CLEAR(text);
        ascii = false;
    }
};

namespace {

const char* kCapsule = "common.JoinedLines";

PyObject* append_line_body(PyObject* capsule, PyObject* line) {
    auto* buf = static_cast<JoinedLines::Buffer*>(PyCapsule_GetPointer(capsule, kCapsule));
    if (!buf) return nullptr;
    if (!PyUnicode_Check(line)) {
        PyErr_SetString(PyExc_TypeError, "line must be str");
        return nullptr;
    }
    if (buf->any && !buf->append(buf->separator.data(), buf->separator.size())) return nullptr;
    buf->any = true;
    if (PyUnicode_IS_ASCII(line)) {
        if (!buf->append(static_cast<const char*>(PyUnicode_DATA(line)), static_cast<size_t>(PyUnicode_GET_LENGTH(line))))
            return nullptr;
        Py_RETURN_NONE;
    }
    buf->leave_ascii();
    Py_ssize_t size = 0;
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(line, &size)) {
        buf->append(utf8, static_cast<size_t>(size));
    } else {
        // Lone surrogates (undecodable bytes of the original) go back to those bytes.
        PyErr_Clear();
        PyObject* bytes = PyUnicode_AsEncodedString(line, "utf-8", "surrogateescape");
        if (!bytes) return nullptr;
        buf->append(PyBytes_AS_STRING(bytes), static_cast<size_t>(PyBytes_GET_SIZE(bytes)));
        Py_DECREF(bytes);
    }
    Py_RETURN_NONE;
}

// Growing the buffer may throw (bad_alloc): the one policy turns that into MemoryError here, inside
// the C function, instead of letting it cross the runner's call.
PyObject* append_line(PyObject* capsule, PyObject* line) {
    PyObject* result = nullptr;
    if (!call_guarded([&] { result = append_line_body(capsule, line); })) return nullptr;
    return result;
}

PyMethodDef kAppend = {"append_line", append_line, METH_O, "Adds one output line."};

}  // namespace

JoinedLines::JoinedLines(std::string separator) {
    auto owned = std::make_unique<Buffer>();
    owned->separator = std::move(separator);
    for (unsigned char c : owned->separator)
        if (c >= 0x80) owned->leave_ascii();
    PyObject* capsule = PyCapsule_New(owned.get(), kCapsule, [](PyObject* c) {
        delete static_cast<Buffer*>(PyCapsule_GetPointer(c, kCapsule));
    });
    if (!capsule) throw py::error_already_set();
    buffer_ = owned.release();
    py::object holder = py::reinterpret_steal<py::object>(capsule);
    PyObject* fn = PyCFunction_New(&kAppend, holder.ptr());
    if (!fn) throw py::error_already_set();
    callback_ = py::reinterpret_steal<py::object>(fn);
}

py::str JoinedLines::take_text() {
    Buffer& buf = *buffer_;
    if (!buf.ascii) {
        py::str out = from_utf8(buf.bytes);
        std::string().swap(buf.bytes);
        buf.any = false;
        return out;
    }
    if (!buf.text) return py::str("");
    PyObject* s = buf.text;
    buf.text = nullptr;
    buf.capacity = 0;
    if (PyUnicode_Resize(&s, static_cast<Py_ssize_t>(buf.size)) != 0) throw py::error_already_set();
    buf.size = 0;
    buf.any = false;
    return py::reinterpret_steal<py::str>(s);
}

}  // namespace common
