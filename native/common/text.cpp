#include "text.hpp"

#include <cstdint>
#include <cstring>

#include "utf8.hpp"

namespace common {

std::string to_utf8(py::handle text) {
    py::object s = py::reinterpret_borrow<py::object>(text);
    if (!PyUnicode_Check(s.ptr())) s = py::str(s);
    PyObject* bytes = PyUnicode_AsEncodedString(s.ptr(), "utf-8", "surrogateescape");
    if (!bytes && PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) {
        // A lone surrogate outside the escape range cannot come from process output; encode it as is
        // rather than fail a line handler or an error check on it.
        PyErr_Clear();
        bytes = PyUnicode_AsEncodedString(s.ptr(), "utf-8", "surrogatepass");
    }
    if (!bytes) throw py::error_already_set();
    std::string out(PyBytes_AS_STRING(bytes), static_cast<size_t>(PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return out;
}

std::string fs_encode(py::handle path) {
    PyObject* encoded = nullptr;
    if (!PyUnicode_FSConverter(path.ptr(), &encoded)) throw py::error_already_set();
    py::object owned = py::reinterpret_steal<py::object>(encoded);
    return std::string(PyBytes_AS_STRING(encoded), static_cast<size_t>(PyBytes_GET_SIZE(encoded)));
}

py::object fs_decode(std::string_view bytes) {
    PyObject* text = PyUnicode_DecodeFSDefaultAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
    if (!text) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(text);
}

py::str from_utf8(std::string_view bytes) {
    // Valid UTF-8 (where "surrogateescape" changes nothing) is measured in one pass and decoded into a
    // str of its final width in a second: one allocation, where the host's decoder widens and shrinks
    // its buffer as it goes. Anything else goes to the host's decoder.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t chars = 0;
    int32_t widest = 0;
    for (size_t i = 0; i < n;) {
        if (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            if ((w & 0x8080808080808080ULL) == 0) {
                i += 8;
                chars += 8;
                continue;
            }
        }
        if (p[i] < 0x80) {
            ++i;
            ++chars;
            continue;
        }
        const int32_t cp = utf8_next(bytes, i);
        if (cp < 0) {
            chars = 0;
            widest = -1;
            break;
        }
        ++chars;
        if (cp > widest) widest = cp;
    }
    PyObject* s;
    if (widest < 0) {
        s = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(n), "surrogateescape");
    } else if (widest < 0x80) {
        s = PyUnicode_New(static_cast<Py_ssize_t>(n), 0x7F);
        if (s) std::memcpy(PyUnicode_DATA(s), p, n);
    } else {
        s = PyUnicode_New(static_cast<Py_ssize_t>(chars), static_cast<Py_UCS4>(widest));
        if (s) {
            const int kind = PyUnicode_KIND(s);
            void* data = PyUnicode_DATA(s);
            Py_ssize_t k = 0;
            for (size_t i = 0; i < n;) {
                const Py_UCS4 c = p[i] < 0x80 ? p[i++] : static_cast<Py_UCS4>(utf8_next(bytes, i));
                PyUnicode_WRITE(kind, data, k++, c);
            }
        }
    }
    if (!s) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(s);
}

std::string_view utf8_view(py::handle text, std::string& scratch) {
    PyObject* s = text.ptr();
    if (PyUnicode_Check(s) && PyUnicode_IS_ASCII(s))
        return {static_cast<const char*>(PyUnicode_DATA(s)), static_cast<size_t>(PyUnicode_GET_LENGTH(s))};
    scratch = to_utf8(text);
    return scratch;
}

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

std::string_view strip(std::string_view s) {
    while (!s.empty() && is_py_space(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && is_py_space(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

py::object strip_text(py::handle text) {
    PyObject* s = text.ptr();
    if (!PyUnicode_Check(s)) return py::reinterpret_borrow<py::object>(text).attr("strip")();
    const Py_ssize_t n = PyUnicode_GET_LENGTH(s);
    const int kind = PyUnicode_KIND(s);
    const void* data = PyUnicode_DATA(s);
    Py_ssize_t b = 0, e = n;
    while (b < e && Py_UNICODE_ISSPACE(PyUnicode_READ(kind, data, b))) ++b;
    while (e > b && Py_UNICODE_ISSPACE(PyUnicode_READ(kind, data, e - 1))) --e;
    if (b == 0 && e == n) return py::reinterpret_borrow<py::object>(text);
    PyObject* part = PyUnicode_Substring(s, b, e);
    if (!part) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(part);
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool strip_ascii_ends(std::string_view& s) {
    s = strip(s);
    return s.empty() || (static_cast<unsigned char>(s.front()) < 0x80 && static_cast<unsigned char>(s.back()) < 0x80);
}

std::vector<std::string_view> split(std::string_view s, std::string_view sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t pos; (pos = s.find(sep, start)) != std::string_view::npos; start = pos + sep.size())
        out.push_back(s.substr(start, pos - start));
    out.push_back(s.substr(start));
    return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
    if (from.empty()) return s;
    for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
        s.replace(pos, from.size(), to);
    return s;
}

py::str py_format(const char* fmt, py::tuple args) { return py::str(fmt).attr("__mod__")(args); }

PyObject* interned(const char* text) {
    PyObject* s = PyUnicode_InternFromString(text);
    if (!s) throw py::error_already_set();
    return s;
}

bool is_set(py::handle value) {
    if (value.is_none()) return false;
    if (PyUnicode_Check(value.ptr())) return PyUnicode_GET_LENGTH(value.ptr()) > 0;
    return py::bool_(py::reinterpret_borrow<py::object>(value));
}

bool truthy(py::handle value) {
    const int r = PyObject_IsTrue(value.ptr());
    if (r < 0) throw py::error_already_set();
    return r == 1;
}

}  // namespace common
