// normal_hash: a fingerprint per file and two per issue (project and repository scope).
#include "../../../common/mapping.hpp"
#include "../../../common/text.hpp"
#include "digester.hpp"

namespace digest {
namespace {

// issue[key] and issue[key] = value, with the plain dict's own calls inline; anything else (and the
// KeyError) through the shared helpers.
inline py::object item(py::handle map, PyObject* key) {
    if (PyDict_CheckExact(map.ptr())) {
        if (PyObject* v = PyDict_GetItemWithError(map.ptr(), key)) return py::reinterpret_borrow<py::object>(v);
        if (PyErr_Occurred()) throw py::error_already_set();
    }
    return common::get_item(map, key);
}

inline void set(py::handle map, PyObject* key, py::handle value) {
    if (PyDict_CheckExact(map.ptr())) {
        if (PyDict_SetItem(map.ptr(), key, value.ptr()) < 0) throw py::error_already_set();
        return;
    }
    common::set_item(map, key, value);
}

// What each issue reads from params: both identifier texts and the revision flag, looked up anew for
// every issue. When all three values are of types whose text and truth are fixed (int, str, bool,
// None), no host code runs here, and a plain dict whose version tag has not moved since (the tag
// changes with every change to the dict) still holds the same values: the look-ups are skipped then.
class IssueParams {
public:
    explicit IssueParams(py::handle params) : params_(params), repo_(keys().repo_id), project_(keys().project_id) {}

    void refresh() {
#if PY_VERSION_HEX < 0x030C0000
        if (fixed_ && reinterpret_cast<PyDictObject*>(params_.ptr())->ma_version_tag == version_) return;
#endif
        repo_text_ = repo_.get(params_);
        project_text_ = project_.get(params_);
        py::object flag = common::get_or(params_, keys().issue_revision_merge_flag, Py_None);
        flag_ = common::truthy(flag);
#if PY_VERSION_HEX < 0x030C0000
        PyObject* f = flag.ptr();
        fixed_ = PyDict_CheckExact(params_.ptr()) && repo_.fixed() && project_.fixed() &&
                 (f == Py_None || PyBool_Check(f) || PyLong_CheckExact(f) || PyUnicode_CheckExact(f));
        if (fixed_) version_ = reinterpret_cast<PyDictObject*>(params_.ptr())->ma_version_tag;
#endif
    }

    const py::object& repo_text() const { return repo_text_; }
    const py::object& project_text() const { return project_text_; }
    bool revision_flag() const { return flag_; }

private:
    py::handle params_;
    IdText repo_, project_;
    py::object repo_text_, project_text_;
    bool flag_ = false;
#if PY_VERSION_HEX < 0x030C0000
    bool fixed_ = false;
    uint64_t version_ = 0;
#endif
};

}  // namespace

void normal_hash(py::handle params, ItemDigest& digest) {
    const Keys& k = keys();
    py::object result = common::get_item(params, k.result);
    if (!common::truthy(result)) return;
    IssueParams ids(params);
    for (py::handle file : result) {
        py::object path = item(file, k.path);
        set(file, k.file_hash, digest.hex({path}));

        py::object issues = common::get_or(file, k.issues, Py_None);
        if (!common::truthy(issues)) continue;
        for (py::handle issue : issues) {
            py::object checker = item(issue, k.checker);
            py::object rule = item(issue, k.rule);
            py::object msg = item(issue, k.msg);
            const Item head[] = {checker, rule, msg, path};
            ids.refresh();
            Item g_tail[] = {ids.repo_text(), Py_None};
            Item tail[] = {ids.project_text(), Py_None};
            size_t n = 1;
            py::object revision;
            if (ids.revision_flag()) {
                revision = item(issue, k.revision);
                g_tail[1] = tail[1] = Item(revision);
                n = 2;
            }
            Sha1Bytes g_hash, hash;
            digest.pair(head, 4, g_tail, tail, n, g_hash, hash);
            set(issue, k.g_issue_hash, hex_text(g_hash));
            set(issue, k.issue_hash, hex_text(hash));
        }
    }
}

}  // namespace digest
