// DefectMarkJob: one run of the handler; picks the calculator's operation by the hash kind.
#include "../../../../common/mapping.hpp"
#include "../../../../common/pyops.hpp"
#include "../../../../common/text.hpp"
#include "defectmark.hpp"

namespace defectmark {
namespace {

// The hash kind is compared by Python equality with the module's constants, read again on each
// call, so rebinding a constant changes which branch a kind takes.
py::object count(py::object self, py::object params) {
    py::object kind = self.attr("handle_type");
    // NO_ISSUE_HASH returns before a Digester is made.
    if (common::py_eq(kind, module_attr("NO_ISSUE_HASH"))) return params;

    // Any kind other than NO_ISSUE_HASH gets one fresh Digester per call, even a kind that then
    // matches nothing and returns None.
    py::object calculator = module_attr("Digester")();
    if (common::py_eq(kind, module_attr("NORMAL_ISSUE_HASH"))) {
        // The split test is made only for a non-empty result.
        const bool detail = common::truthy(common::get_item(params, py::str("result"))) &&
                            common::truthy(self.attr("_DefectMarkJob__should_issue_detail_split")(params));
        return calculator.attr("normal_hash")(params, py::bool_(detail));
    }
    if (common::py_eq(kind, module_attr("CCN_ISSUE_HASH"))) return calculator.attr("ccn_hash")(params);
    if (common::py_eq(kind, module_attr("CMS_ISSUE_HASH"))) return calculator.attr("cms_hash")(params);
    // Any other kind, for example 4, falls through to None.
    return py::none();
}

// Every missing step gives false: a falsy or absent checktool, or envs that are absent, None or
// the empty string. Only the exact string "True" for ISSUE_DETAIL_SPLIT counts, so "true" or a
// boolean True does not.
bool should_issue_detail_split(py::object, py::object params) {
    py::object checktool = common::get_or(params, py::str("checktool"), Py_None);
    if (!common::truthy(checktool)) return false;
    py::object envs = common::get_or(checktool, py::str("envs"), Py_None);
    if (envs.is_none() || common::py_eq(envs, py::str(""))) return false;
    // The environment text is parsed by the host's StringMgr.str_to_dict, and its result is
    // searched for the ISSUE_DETAIL_SPLIT key.
    py::object settings = module_attr("StringMgr").attr("str_to_dict")(envs);
    py::object split = common::get_or(settings, py::str("ISSUE_DETAIL_SPLIT"), Py_None);
    return common::py_eq(split, py::str("True"));
}

}  // namespace

void add_job(py::module_ m) {
    common::PyClassBuilder cls(m, "DefectMarkJob", py::module_::import("builtins").attr("object"),
                               "One run of the issue-hash handler: the Digester operation of one hash kind.");
    // Only stores the kind; count reads it back from self.
    cls.method("__init__", [](py::object self, py::object handle_type) { self.attr("handle_type") = handle_type; },
               py::arg("handle_type"), "A run for handle_type, one of the module's *_ISSUE_HASH constants.")
        .method("count", &count, py::arg("params"),
                "Fingerprints params with the Digester operation of handle_type; returns what it returns.\n"
                "\n"
                "NO_ISSUE_HASH returns params untouched; NORMAL_ISSUE_HASH runs normal_hash, with detail\n"
                "hashes when params['result'] is not empty and the tool's environment string\n"
                "params['checktool']['envs'] sets ISSUE_DETAIL_SPLIT to \"True\"; CCN_ISSUE_HASH and\n"
                "CMS_ISSUE_HASH run ccn_hash and cms_hash. Any other kind returns None.")
        .method("_DefectMarkJob__should_issue_detail_split", &should_issue_detail_split, py::arg("params"));
    cls.finish();
}

}  // namespace defectmark
