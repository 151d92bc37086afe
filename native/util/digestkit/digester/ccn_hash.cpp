// ccn_hash: two fingerprints per file; the identifier is glued to the path without a separator.
#include "../../../common/mapping.hpp"
#include "../../../common/pyops.hpp"
#include "../../../common/text.hpp"
#include "digester.hpp"

namespace digest {
void ccn_hash(py::handle params, ItemDigest& digest) {
    const Keys& k = keys();
    py::object result = common::get_item(params, k.result);
    if (!common::truthy(result)) return;
    py::object detail = common::get_item(result, k.detail);
    if (!common::truthy(detail)) return;
    for (py::handle file : detail) {
        // The path is read before the identifier's text: argument order is unspecified in C++.
        py::object path = common::get_item(file, k.path);
        py::object with_project = common::py_add(path, id_text(params, k.project_id));
        common::set_item(file, k.file_hash, digest.hex({with_project}));
        path = common::get_item(file, k.path);
        py::object with_repo = common::py_add(path, id_text(params, k.repo_id));
        common::set_item(file, k.g_file_hash, digest.hex({with_repo}));
    }
}

}  // namespace digest
