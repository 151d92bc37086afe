// DefectMark: the data handler the task applies to a tool's results, over the host's HandlerBase.
#include "defectmark.hpp"

namespace defectmark {

void add_handler(py::module_ m) {
    common::PyClassBuilder cls(m, "DefectMark", m.attr("HandlerBase"), "Puts issue fingerprints on a tool's results.");
    cls.method(
        "run",
        [](py::object self, py::object params) {
            return module_attr("DefectMarkJob")(self.attr("handle_type")).attr("count")(params);
        },
        py::arg("params"));
    cls.cls().attr("get_tool_handle_type_name") = py::module_::import("builtins").attr("staticmethod")(
        py::cpp_function([]() { return py::str("set_issue_hash"); }, py::name("get_tool_handle_type_name")));
    cls.finish();
}

}  // namespace defectmark
