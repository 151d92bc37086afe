// cms_hash: fingerprints of call-trace entries and of each entry's parent.
//
// The issues of a file are a pre-order listing of trace trees; `traces` holds the current path from
// the file record down, indexed by depth, with the host list's indexing rules (a negative depth
// counts from the end, an index outside raises IndexError) because stored parents depend on them.
#include "../../../common/mapping.hpp"
#include "../../../common/pyops.hpp"
#include "../../../common/text.hpp"
#include "digester.hpp"

namespace digest {
namespace {

// Turns a negative status from the C API into the exception it left pending. It serves both the
// rich comparison (-1 on error) and PyObject_SetItem.
void check(int status) {
    if (status < 0) throw py::error_already_set();
}

// Indexing through the host's protocol, so a negative depth - 1 counts from the end and an index
// outside raises IndexError, as stored parents require.
py::object subscript(py::handle list, py::handle index) {
    PyObject* v = PyObject_GetItem(list.ptr(), index.ptr());
    if (!v) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(v);
}

}  // namespace

void cms_hash(py::handle params, ItemDigest& digest) {
    const Keys& k = keys();
    py::object result = common::get_item(params, k.result);
    if (!common::truthy(result)) return;
    py::object detail = common::get_item(result, k.detail);
    if (!common::truthy(detail)) return;
    // Made once and used for every depth - 1.
    const py::int_ one(1);
    // Each IdText keeps the str() of its identifier across the issues while params holds the same
    // int or str object.
    IdText repo_text(k.repo_id), project_text(k.project_id);
    for (py::handle file : detail) {
        // The file record sits at index 0, so an entry of depth 1 finds the file as its parent.
        py::list traces;
        traces.append(file);
        py::object path = common::get_item(file, k.path);
        // The file's 'hash' and 'g_hash' are set before its issues are read, since entries of
        // depth 1 copy them as parent fields.
        common::set_item(file, k.hash, digest.hex({path, project_text.get(params)}));
        common::set_item(file, k.g_hash, digest.hex({path, repo_text.get(params)}));

        py::object issues = common::get_or(file, k.issues, Py_None);
        if (!common::truthy(issues)) continue;
        for (py::handle issue : issues) {
            py::object name = common::get_or(issue, k.name, k.empty);
            py::object scope = common::get_or(issue, k.scope, k.empty);
            py::object repo = repo_text.get(params);
            py::object project = project_text.get(params);
            // Both digests share path, Name and Scope; the tails differ only in the identifier,
            // with one item unless the entry is a call.
            const Item head[] = {path, name, scope};
            Item g_tail[] = {repo, Py_None};
            Item tail[] = {project, Py_None};
            size_t n = 1;
            py::object step;
            // Only CALL entries take StepID in, as its str(): StepID 3 and "3" give the same
            // fingerprint.
            if (common::py_eq(common::get_item(issue, k.category), k.call)) {
                PyObject* s = PyObject_Str(common::get_or(issue, k.step_id, k.empty).ptr());
                if (!s) throw py::error_already_set();
                step = py::reinterpret_steal<py::object>(s);
                g_tail[1] = tail[1] = Item(step);
                n = 2;
            }
            Sha1Bytes g_hash, hash;
            digest.pair(head, 3, g_tail, tail, n, g_hash, hash);
            common::set_item(issue, k.g_hash, hex_text(g_hash));
            common::set_item(issue, k.hash, hex_text(hash));

            py::object depth = common::get_item(issue, k.depth);
            const py::int_ length(PyList_GET_SIZE(traces.ptr()));
            // A depth at or past the current length appends. A smaller one overwrites that slot
            // and leaves deeper slots for later entries to overwrite. With traces [file, A], depth
            // 2 appends B and takes A as parent; a later depth 1 replaces A with C and takes the
            // file.
            const int beyond = PyObject_RichCompareBool(depth.ptr(), length.ptr(), Py_GE);
            check(beyond);
            if (beyond) {
                traces.append(issue);
            } else {
                check(PyObject_SetItem(traces.ptr(), depth.ptr(), issue.ptr()));
            }
            // Subtracted through the number protocol, so any host number type the Depth field
            // holds works as it does in the host.
            PyObject* up = PyNumber_Subtract(depth.ptr(), one.ptr());
            if (!up) throw py::error_already_set();
            py::object parent = subscript(traces, py::reinterpret_steal<py::object>(up));
            common::set_item(issue, k.parent_type, common::get_item(parent, k.category));
            common::set_item(issue, k.parent_hash, common::get_item(parent, k.hash));
            common::set_item(issue, k.parent_g_hash, common::get_item(parent, k.g_hash));
        }
    }
}

}  // namespace digest
