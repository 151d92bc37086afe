// Module body of src._dvcsdriver: the standard-library names, `quote`, the host's SCM names, the
// module logger and the class DvcsDriver.
#include "../../common/host_import.hpp"
#include "driver.hpp"

namespace py = pybind11;

namespace {

// `from <module> import quote`: a missing module or name is an ImportError.
py::object import_quote(const char* module) {
    py::module_ source = py::module_::import(module);
    if (!py::hasattr(source, "quote")) {
        PyErr_Format(PyExc_ImportError, "cannot import name 'quote' from '%s'", module);
        throw py::error_already_set();
    }
    return source.attr("quote");
}

}  // namespace

PYBIND11_MODULE(_dvcsdriver, m) {
    m.doc() = "The Git driver DvcsDriver of the host's SCM package.";
    common::import_modules(m, {"os", "re", "sys", "stat", "logging", "tempfile"});
    try {
        m.attr("quote") = import_quote("urllib.parse");
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_ImportError)) throw;
        m.attr("quote") = import_quote("urllib");
    }
    common::import_from(m, "._scmbase",
                        {"IVcsBridge", "ScmCommandError", "ScmSSHKeyNotFoundError", "ScmRevisionNotFoundError",
                         "ScmNotFoundOrNoPermError", "ScmSSHKeyInvalidError", "ScmAuthFailedError",
                         "ScmPathNotExistError", "ScmBranchNotExistError", "ScmNetworkError"});
    common::import_from(m, "._scmbase",
                        {"Info", "LogInfo", "BlameInfo", "DiffPath", "DiffInfo", "SubmoduleInfo", "DiffNumInfo"});
    common::import_from(m, ".subprocc", {"SubProcController"});
    dvcs::context().bind(m, "dvcsdriver");
    // Host name of the internal Git server, used by error classification and the credential scrub;
    // read at call time, so a host sets it after import.
    m.attr("INTERNAL_GIT_HOST") = py::none();

    dvcs::set_module(m);
    dvcs::resolve_kinds();
    common::PyClassBuilder cls(m, "DvcsDriver", m.attr("IVcsBridge"), dvcs::class_doc());
    cls.docs(dvcs::method_docs()).signatures(dvcs::method_signatures());
    dvcs::add_constructor(cls);
    dvcs::add_url_methods(cls);
    dvcs::add_frame_methods(cls);
    dvcs::add_error_methods(cls);
    dvcs::add_origin_methods(cls);
    dvcs::add_lfs_methods(cls);
    dvcs::add_reset_methods(cls);
    dvcs::add_submodule_list_methods(cls);
    dvcs::add_submodule_update_methods(cls);
    dvcs::add_checkout_methods(cls);
    dvcs::add_commit_methods(cls);
    dvcs::add_info_methods(cls);
    dvcs::add_credential_methods(cls);
    dvcs::add_revision_query_methods(cls);
    dvcs::add_log_methods(cls);
    dvcs::add_diff_lines_methods(cls);
    dvcs::add_diff_summary_methods(cls);
    dvcs::add_blame_methods(cls);
    dvcs::add_status_methods(cls);
    dvcs::add_file_content_methods(cls);
    dvcs::add_maintenance_methods(cls);
    cls.finish();
}
