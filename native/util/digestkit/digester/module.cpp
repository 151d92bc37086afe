// Module body of util.digestkit.digester: the module logger, the text codec and the calculator
// class Digester.
#include <vector>

#include "../../../common/host_import.hpp"
#include "../../../common/pyclass.hpp"
#include "../../../common/text.hpp"
#include "digester.hpp"

namespace digest {
namespace {

// Bound to the module in its init; context() and warn() reach the logger through it.
common::ModuleContext g_context;
// Filled by init_keys in the module init before the class is added, so every method sees interned
// keys.
Keys g_keys;

// The initializers fill Keys in field order, so each text must stand at its field's place: "Name"
// lands in name, "CALL" in call, "" in empty and "-" in dash.
void init_keys() {
    using common::interned;
    g_keys = Keys{interned("result"), interned("detail"), interned("path"), interned("issues"),
                  interned("checker"), interned("rule"), interned("msg"), interned("revision"), interned("line"),
                  interned("repo_id"), interned("project_id"), interned("issue_revision_merge_flag"),
                  interned("source_dir"), interned("change_type"), interned("file_hash"), interned("g_file_hash"),
                  interned("g_issue_hash"), interned("issue_hash"), interned("issuedetail_hash"), interned("hash"),
                  interned("g_hash"), interned("Name"), interned("Scope"), interned("Category"), interned("StepID"),
                  interned("Depth"), interned("parent_type"), interned("parent_hash"), interned("parent_g_hash"),
                  interned("CALL"), interned("del"), interned(""), interned("-"), interned("_tmp_key")};
}

// Each call builds a fresh ItemDigest from the instance's _tmp_key attribute. A change to that
// attribute counts from the next call on, and the key's UTF-8 is worked out once per call.
ItemDigest calculator_digest(py::handle self) { return ItemDigest(self.attr(py::handle(g_keys.tmp_key))); }

}  // namespace

const Keys& keys() { return g_keys; }

const common::ModuleContext& context() { return g_context; }

void warn(py::handle text) { g_context.log(common::Level::Warning, common::to_utf8(text)); }

void add_digester(py::module_ m) {
    // Derives from the builtin object; the docstring states the contract the operations keep.
    common::PyClassBuilder cls(m, "Digester", py::module_::import("builtins").attr("object"),
                               "Fingerprints of the files and issues of a tool's results.\n"
                               "\n"
                               "Each fingerprint is the SHA-1, as 40 lowercase hex digits, of a few texts joined with\n"
                               "'-'. A truthy tmp_key joins every such list as its last text, so it changes every\n"
                               "fingerprint. The operations write into the maps of the result map they are given and\n"
                               "return that same map: params['result'] holds the file records ({'path', 'issues'}),\n"
                               "a list for the normal kind, a map whose 'detail' is that list for the ccn and cms\n"
                               "kinds; params['project_id'] and params['repo_id'] scope the fingerprints.");
    // tmp_key, None by default, is kept as the _tmp_key attribute; a falsy value leaves every
    // fingerprint unkeyed.
    cls.method(
           "__init__", [](py::object self, py::object tmp_key) { self.attr(py::handle(g_keys.tmp_key)) = tmp_key; },
           py::arg("tmp_key") = py::none(), "A calculator whose fingerprints all take in tmp_key, when it is truthy.")
        .method(
            "normal_hash",
            [](py::object self, py::object params, py::object add_detail_hash) {
                // The normal pass and the optional detail pass share one digest and its buffer;
                // the same params map is returned, changed in place.
                ItemDigest digest = calculator_digest(self);
                normal_hash(params, digest);
                if (common::truthy(add_detail_hash)) add_issue_detail_hash(params, digest);
                return params;
            },
            py::arg("params"), py::arg("add_detail_hash"),
            "Fingerprints of the normal kind; returns params, filled in.\n"
            "\n"
            "Each file record gets 'file_hash' (of its path); each issue ('checker', 'rule', 'msg')\n"
            "gets 'issue_hash' (project-scoped) and 'g_issue_hash' (repository-scoped), with the issue's\n"
            "'revision' taken in when params['issue_revision_merge_flag'] is set. A truthy\n"
            "add_detail_hash also gives each issue 'issuedetail_hash', over the text of its source line\n"
            "(issue 'line', read below params['source_dir']) instead of the line number. Only a regular\n"
            "file is read: a device or FIFO there raises OSError (EINVAL, 'not a regular file').")
        .method(
            "ccn_hash",
            [](py::object self, py::object params) {
                // Only file records are fingerprinted here; the returned map is the one passed in.
                ItemDigest digest = calculator_digest(self);
                ccn_hash(params, digest);
                return params;
            },
            py::arg("params"),
            "Fingerprints of the ccn kind; returns params, filled in.\n"
            "\n"
            "Each file record of params['result']['detail'] gets 'file_hash' (project-scoped) and\n"
            "'g_file_hash' (repository-scoped); issues are not read.")
        .method(
            "cms_hash",
            [](py::object self, py::object params) {
                // Files and trace entries are filled in place, and params comes back unchanged in
                // identity.
                ItemDigest digest = calculator_digest(self);
                cms_hash(params, digest);
                return params;
            },
            py::arg("params"),
            "Fingerprints of the cms kind; returns params, filled in.\n"
            "\n"
            "Each file record of params['result']['detail'] and each of its issues (call-trace entries\n"
            "with 'Name', 'Scope', 'Category', 'StepID' and 'Depth', in pre-order) get 'hash'\n"
            "(project-scoped) and 'g_hash' (repository-scoped); each issue also gets the 'parent_type',\n"
            "'parent_hash' and 'parent_g_hash' of the entry one level up (the file record at depth 1).")
        // The private operations under their mangled names, as the class's own code reaches them.
        .method(
            "_Digester__get_hash",
            [](py::object self, py::object key_list) {
                // A truthy key is appended to the caller's own list, which stays changed after the
                // call. The digest then runs with with_key false, so the key is not joined a
                // second time.
                ItemDigest digest = calculator_digest(self);
                py::object key = self.attr(py::handle(g_keys.tmp_key));
                if (common::truthy(key)) key_list.attr("append")(key);
                // Any iterable is taken; anything else raises TypeError with the join's message.
                PyObject* fast = PySequence_Fast(key_list.ptr(), "can only join an iterable");
                if (!fast) throw py::error_already_set();
                py::object items = py::reinterpret_steal<py::object>(fast);
                const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast);
                std::vector<Item> list;
                list.reserve(static_cast<size_t>(n));
                // The items are borrowed from `items`, which keeps the sequence alive until the
                // digest is done.
                for (Py_ssize_t i = 0; i < n; ++i) list.emplace_back(PySequence_Fast_GET_ITEM(fast, i));
                return hex_text(digest.raw(list.data(), list.size(), false));
            },
            py::arg("key_list"))
        .method(
            "_Digester__add_issue_detail_hash",
            [](py::object self, py::object params) {
                // Fills params in place; the method itself returns None.
                ItemDigest digest = calculator_digest(self);
                add_issue_detail_hash(params, digest);
            },
            py::arg("params"));
    // Builds the class from the methods registered above.
    cls.finish();
}

}  // namespace digest

// os and logging are imported first, since warn goes through the logger and the detail pass uses
// os.path.join. The context is bound and the keys are interned before any class method can run.
PYBIND11_MODULE(digester, m) {
    m.doc() = "Issue fingerprints: Digester.";
    common::import_modules(m, {"os", "logging"});
    digest::g_context.bind(m, "util.digestkit.digester");
    digest::init_keys();
    digest::add_text_codec(m);
    digest::add_digester(m);
}
