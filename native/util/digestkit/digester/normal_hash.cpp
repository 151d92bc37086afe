// normal_hash: a fingerprint per file and two per issue (project and repository scope).
#include "../../../common/mapping.hpp"
#include "../../../common/text.hpp"
#include "digester.hpp"

namespace digest {

void normal_hash(py::handle params, ItemDigest& digest) {
    const Keys& k = keys();
    py::object result = common::get_item(params, k.result);
    if (!common::truthy(result)) return;
    IdText repo_text(k.repo_id), project_text(k.project_id);
    for (py::handle file : result) {
        py::object path = common::get_item(file, k.path);
        common::set_item(file, k.file_hash, digest.hex({path}));

        py::object issues = common::get_or(file, k.issues, Py_None);
        if (!common::truthy(issues)) continue;
        for (py::handle issue : issues) {
            py::object checker = common::get_item(issue, k.checker);
            py::object rule = common::get_item(issue, k.rule);
            py::object msg = common::get_item(issue, k.msg);
            const Item head[] = {checker, rule, msg, path};
            py::object repo = repo_text.get(params);
            py::object project = project_text.get(params);
            Item g_tail[] = {repo, Py_None};
            Item tail[] = {project, Py_None};
            size_t n = 1;
            py::object revision;
            if (common::truthy(common::get_or(params, k.issue_revision_merge_flag, Py_None))) {
                revision = common::get_item(issue, k.revision);
                g_tail[1] = tail[1] = Item(revision);
                n = 2;
            }
            Sha1Bytes g_hash, hash;
            digest.pair(head, 4, g_tail, tail, n, g_hash, hash);
            common::set_item(issue, k.g_issue_hash, hex_text(g_hash));
            common::set_item(issue, k.issue_hash, hex_text(hash));
        }
    }
}

}  // namespace digest
