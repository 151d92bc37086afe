// The text codec: how source bytes become text and how every digested text becomes bytes.
#include "../../../common/pyclass.hpp"
#include "../../../common/text.hpp"
#include "digester.hpp"

namespace digest {

// On UnicodeEncodeError it warns and encodes the repr without its quotes instead; other errors
// propagate, and the retry is not caught, so a character the repr keeps and the encoding refuses
// still raises here.
py::object codec_encode(py::handle text, py::handle encoding) {
    try {
        return text.attr("encode")(encoding);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_UnicodeEncodeError)) throw;
        warn(common::py_format("encounter UnicodeEncodeError: %s", py::make_tuple(py::str(e.value()))));
        // The repr keeps every character but escapes the ones the encoding refused.
        py::str escaped = py::repr(text);
        // Drops the first and last characters, the quotes repr adds: "'ab'" of length 4 becomes
        // the substring 1 to 3, "ab".
        const Py_ssize_t len = PyUnicode_GET_LENGTH(escaped.ptr());
        PyObject* inner = PyUnicode_Substring(escaped.ptr(), 1, len - 1);
        if (!inner) throw py::error_already_set();
        py::object stripped = py::reinterpret_steal<py::object>(inner);
        warn(common::py_format("retry encoding string: %s", py::make_tuple(stripped)));
        return stripped.attr("encode")(encoding);
    }
}

// A str comes back as is; a truthy encoding is used without fallback and its errors propagate;
// otherwise UTF-8 is tried first.
py::object codec_decode(py::handle text, py::handle encoding) {
    if (PyUnicode_Check(text.ptr())) return py::reinterpret_borrow<py::object>(text);
    if (common::truthy(encoding)) return text.attr("decode")(encoding);
    try {
        return text.attr("decode")("UTF-8");
    } catch (py::error_already_set& e) {
        // Only a decode failure falls through; any other error propagates.
        if (!e.matches(PyExc_UnicodeDecodeError)) throw;
    }
    // With surrogateescape the gbk decode does not fail: bytes it cannot map become lone
    // surrogates.
    return text.attr("decode")("gbk", "surrogateescape");
}

void add_text_codec(py::module_ m) {
    // No public name: the calculator's helper, reached through a factory.
    common::PyClassBuilder codec(m, "_TextCodec", py::module_::import("builtins").attr("object"),
                                 "Decodes source bytes and encodes digested text.");
    // Wrapped in staticmethod so calls on an instance pass no self.
    py::object staticmethod = py::module_::import("builtins").attr("staticmethod");
    codec.cls().attr("encode") = staticmethod(py::cpp_function(
        [](py::object text, py::object encoding) { return codec_encode(text, encoding); }, py::name("encode"),
        py::arg("text"), py::arg("encoding") = "UTF-8"));
    codec.cls().attr("decode") = staticmethod(py::cpp_function(
        [](py::object text, py::object encoding) { return codec_decode(text, encoding); }, py::name("decode"),
        py::arg("text"), py::arg("encoding") = py::none()));
    py::object cls = codec.finish();
    // The lambda captures the finished class, so each call returns a new instance of it.
    m.attr("_text_codec") = py::cpp_function([cls]() { return cls(); }, py::name("_text_codec"),
                                             py::doc("A new text codec."));
}

}  // namespace digest
