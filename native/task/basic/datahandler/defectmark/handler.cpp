// DefectMark: the data handler the task applies to a tool's results, over the host's HandlerBase.
#include "defectmark.hpp"

namespace defectmark {

// Called from the module body after HandlerBase is imported, since the base class is read from the
// module attribute when the class is built.
void add_handler(py::module_ m) {
    common::PyClassBuilder cls(m, "DefectMark", m.attr("HandlerBase"),
                               "Puts issue fingerprints on a tool's results: the host's data handler 'set_issue_hash'.\n"
                               "\n"
                               "Its handle_type (set by the host's HandlerBase) is one of NO_ISSUE_HASH,\n"
                               "NORMAL_ISSUE_HASH, CCN_ISSUE_HASH and CMS_ISSUE_HASH.");
    cls.method(
        "run",
        [](py::object self, py::object params) {
            // Each run builds a new DefectMarkJob from the handler's own handle_type, looked up on
            // the module at call time. Whatever the job's count returns comes back unchanged.
            return module_attr("DefectMarkJob")(self.attr("handle_type")).attr("count")(params);
        },
        py::arg("params"),
        "Fingerprints the tool's result map params by handle_type; returns params (None for an\n"
        "unknown kind). See DefectMarkJob.count.");
    // Wrapped in builtins.staticmethod and set on the class itself, so the host can call it on the
    // class or on an instance without passing self.
    cls.cls().attr("get_tool_handle_type_name") = py::module_::import("builtins").attr("staticmethod")(
        py::cpp_function([]() { return py::str("set_issue_hash"); }, py::name("get_tool_handle_type_name"),
                         "The handler type name the host selects this handler by: 'set_issue_hash'."));
    cls.finish();
}

}  // namespace defectmark
