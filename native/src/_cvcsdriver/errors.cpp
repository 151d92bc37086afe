// The stderr handler of every run and the one exception a run's error lines become.
#include "../../common/mapping.hpp"
#include "driver.hpp"
#include "error_table.hpp"

namespace cvcs {
namespace {

void base_error_callback(py::object self, py::object line, py::object datadict) {
    std::string scratch;
    const std::string_view text = PyUnicode_Check(line.ptr()) ? common::utf8_view(line, scratch) : std::string_view("x");
    switch (classify_stderr_line(text)) {
        case StderrLine::Ignore:
            return;
        case StderrLine::LocaleWarning:
            log(self, "warning", "setlocale warning: " + std::string(text));
            return;
        case StderrLine::Error:
            common::append_under(datadict, "errlines", line);
            return;
    }
}

py::object cmd_error_match(py::object self, py::object line) {
    // The kind is read from the client's own words: a password that happens to stand in them must
    // not turn a 502 into a plain failure once the message is scrubbed.
    const std::string text = common::to_utf8(line);
    return module().attr(error_kind(text))(common::from_utf8(scrub(self, text)));
}

void cmd_error_check(py::object self, py::object datadict) {
    py::object lines = datadict.attr("get")("errlines");
    if (!common::truthy(lines)) return;
    py::object exc = self.attr("_cmd_error_match")(py::str("\n").attr("join")(lines));
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.ptr())), exc.ptr());
    throw py::error_already_set();
}

}  // namespace

void add_error_methods(PyClassBuilder& cls) {
    cls.method("_base_error_callback", &base_error_callback, py::arg("line"), py::arg("datadict"))
        .method("_cmd_error_check", &cmd_error_check, py::arg("datadict"))
        .method("_cmd_error_match", &cmd_error_match, py::arg("line"));
}

}  // namespace cvcs
