// normal_hash: a fingerprint per file and two per issue (project and repository scope).
#include "../../../common/mapping.hpp"
#include "../../../common/text.hpp"
#include "digester.hpp"

namespace digest {

void normal_hash(py::handle params, ItemDigest& digest) {
    const Keys& k = keys();
    py::object result = common::get_item(params, k.result);
    if (!common::truthy(result)) return;
    for (py::handle file : result) {
        py::object path = common::get_item(file, k.path);
        common::set_item(file, k.file_hash, digest.hex({path}));

        py::object issues = common::get_or(file, k.issues, Py_None);
        if (!common::truthy(issues)) continue;
        for (py::handle issue : issues) {
            py::object checker = common::get_item(issue, k.checker);
            py::object rule = common::get_item(issue, k.rule);
            py::object msg = common::get_item(issue, k.msg);
            py::object repo = id_text(params, k.repo_id);
            py::object project = id_text(params, k.project_id);
            Item g_items[] = {checker, rule, msg, path, repo, Py_None};
            Item items[] = {checker, rule, msg, path, project, Py_None};
            size_t n = 5;
            py::object revision;
            if (common::truthy(common::get_or(params, k.issue_revision_merge_flag, Py_None))) {
                revision = common::get_item(issue, k.revision);
                g_items[5] = items[5] = Item(revision);
                n = 6;
            }
            common::set_item(issue, k.g_issue_hash, digest.hex(g_items, n));
            common::set_item(issue, k.issue_hash, digest.hex(items, n));
        }
    }
}

}  // namespace digest
