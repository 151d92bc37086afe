// Module body of src._cvcsdriver: the standard-library names, `quote`, the host's SCM names, the
// module logger and the class CvcsDriver.
#include "../../common/host_import.hpp"
#include "driver.hpp"

namespace py = pybind11;

PYBIND11_MODULE(_cvcsdriver, m) {
    m.doc() = "The Subversion driver CvcsDriver of the host's SCM package.";
    common::import_modules(m, {"os", "re", "copy", "time", "locale", "shutil", "logging", "datetime"});
    m.attr("ET") = py::module_::import("xml.etree.ElementTree");
    m.attr("quote") = py::module_::import("urllib.parse").attr("quote");
    common::import_from(m, "._scmbase",
                        {"IVcsBridge", "ScmCommandError", "ScmRepoInvalidError", "ScmVersionUnSupportError",
                         "ScmSSHKeyNotFoundError", "ScmNetworkError", "ScmAuthFailedError",
                         "ScmRevisionNotFoundError", "ScmPathNotExistError"});
    common::import_from(m, "._scmbase", {"Info", "LogInfo", "BlameInfo", "DiffPath", "DiffInfo"});
    common::import_from(m, ".subprocc", {"SubProcController"});
    // These are the same eight error names that import_from has just put on m.
    cvcs::bind_module(m, {"ScmCommandError", "ScmRepoInvalidError", "ScmVersionUnSupportError",
                          "ScmSSHKeyNotFoundError", "ScmNetworkError", "ScmAuthFailedError",
                          "ScmRevisionNotFoundError", "ScmPathNotExistError"});
    // One builder collects every installer's methods on a subclass of the imported IVcsBridge.
    common::PyClassBuilder cls(m, "CvcsDriver", m.attr("IVcsBridge"), cvcs::class_doc());
    cls.docs(cvcs::method_docs()).signatures(cvcs::method_signatures());
    cvcs::add_constructor(cls);
    cvcs::add_frame_methods(cls);
    cvcs::add_error_methods(cls);
    cvcs::add_checkout_methods(cls);
    cvcs::add_info_methods(cls);
    // This comes after add_frame_methods because, as queries.hpp notes, the log methods read the
    // date parser that the frame puts in the class dict.
    cvcs::add_log_methods(cls);
    cvcs::add_revision_query_methods(cls);
    cvcs::add_diff_lines_methods(cls);
    cvcs::add_diff_summary_methods(cls);
    cvcs::add_blame_methods(cls);
    cvcs::add_status_methods(cls);
    cvcs::add_file_list_methods(cls);
    cvcs::add_repo_content_methods(cls);
    cls.finish();
}
