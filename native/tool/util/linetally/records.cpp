/*
 * Builds the Python dicts that the line counts return: file records, records of deleted files,
 * language records and diff records. The key names are interned once into a never-freed Keys
 * table. A file record is made by copying one of three prebuilt templates, chosen by change type
 * ("add", "del" or ""), and then overwriting its varying values. That way every file record has
 * the same 18 keys in the template's order: dir_path, business_names, subscribers, the four line
 * counts, the nine change counters, language and change_type. Language and diff records are built
 * key by key instead.
 */
#include "records.hpp"

#include "../../../common/text.hpp"

namespace linetally {
namespace {

using common::interned;

// zero is a new int reference that is never released; the interned names likewise live for the
// process.
struct Keys {
    PyObject *dir_path = interned("dir_path"), *business_names = interned("business_names"),
             *subscribers = interned("subscribers"), *code = interned("code_line_num"),
             *comment = interned("comment_line_num"), *blank = interned("blank_line_num"),
             *total = interned("total_line_num"), *language = interned("language"),
             *file_num = interned("file_num"), *change_type = interned("change_type");
    // change[k] is the interned kChangeKeys[k], so the enum below indexes both alike.
    PyObject* change[9];
    PyObject *zero = PyLong_FromLong(0), *empty = interned(""), *add = interned("add"), *del = interned("del");
    Keys() {
        for (int k = 0; k < 9; ++k) change[k] = interned(kChangeKeys[k]);
    }
};

// Built on the first call and never deleted, so every PyObject it holds stays valid for all later
// records.
const Keys& keys() {
    static const Keys* k = new Keys();
    return *k;
}

// Indexes into the change arrays in kChangeKeys order. For example, AddCode is 1, the slot of
// "add_code_line_num", and DelComment is 8, the slot of "del_comment_line_num".
enum { ModCode, AddCode, DelCode, ModBlank, AddBlank, DelBlank, ModComment, AddComment, DelComment };

// PyDict_SetItem takes its own reference to key and value, so callers keep theirs.
inline void put(PyObject* d, PyObject* key, PyObject* value) {
    if (PyDict_SetItem(d, key, value) < 0) throw py::error_already_set();
}

// The dict now holds the only needed reference, so the local one is dropped. Each call makes a
// distinct list, so no two records share one.
inline void put_new_list(PyObject* d, PyObject* key) {
    PyObject* list = PyList_New(0);
    if (!list) throw py::error_already_set();
    const int rc = PyDict_SetItem(d, key, list);
    Py_DECREF(list);
    if (rc < 0) throw py::error_already_set();
}

// A file record with every key in its place and the values that do not vary (zeros, the change type);
// copying it clones its key table at once, the cheapest way to a new 18-key map.
PyObject* file_template(PyObject* change_type) {
    // Every key is inserted once here in its final position. Later overwrites in a copy keep that
    // position, and this is what fixes the key order of every file record.
    const Keys& k = keys();
    PyObject* d = PyDict_New();
    if (!d) throw py::error_already_set();
    for (PyObject* key : {k.dir_path, k.business_names, k.subscribers, k.code, k.comment, k.blank, k.total})
        put(d, key, k.zero);
    for (PyObject* key : k.change) put(d, key, k.zero);
    put(d, k.language, k.empty);
    put(d, k.change_type, change_type);
    return d;
}

// The file record with the change counters set from `change` (left zero where null).
py::dict file_like_record(py::handle dir_path, py::handle code, py::handle comment, py::handle blank,
                          py::handle total, PyObject* const (&change)[9], py::handle language, PyObject* tmpl) {
    const Keys& k = keys();
    // The copy starts with the template's key order and constant values. The puts below only
    // replace values, so no key moves.
    PyObject* p = PyDict_Copy(tmpl);
    if (!p) throw py::error_already_set();
    py::dict d = py::reinterpret_steal<py::dict>(p);
    put(p, k.dir_path, dir_path.ptr());
    // The template holds zero under these keys, so each record needs its own new empty lists.
    put_new_list(p, k.business_names);
    put_new_list(p, k.subscribers);
    put(p, k.code, code.ptr());
    put(p, k.comment, comment.ptr());
    put(p, k.blank, blank.ptr());
    put(p, k.total, total.ptr());
    // A null slot keeps the template's zero.
    for (int i = 0; i < 9; ++i)
        if (change[i]) put(p, k.change[i], change[i]);
    put(p, k.language, language.ptr());
    return d;
}

// The three templates are built on first use and kept. change_type is matched by identity, which
// works because the callers pass keys().add, keys().del or keys().empty themselves; any other
// object gets the "" template.
PyObject* template_for(PyObject* change_type) {
    static PyObject* added = file_template(keys().add);
    static PyObject* none = file_template(keys().empty);
    static PyObject* deleted = file_template(keys().del);
    return change_type == keys().add ? added : change_type == keys().del ? deleted : none;
}

}  // namespace

const char* const kChangeKeys[9] = {"mod_code_line_num",    "add_code_line_num",    "del_code_line_num",
                                    "mod_blank_line_num",   "add_blank_line_num",   "del_blank_line_num",
                                    "mod_comment_line_num", "add_comment_line_num", "del_comment_line_num"};

const char* const kSummedKeys[13] = {"code_line_num",        "comment_line_num",     "blank_line_num",
                                     "total_line_num",       "mod_code_line_num",    "add_code_line_num",
                                     "del_code_line_num",    "mod_blank_line_num",   "add_blank_line_num",
                                     "del_blank_line_num",   "mod_comment_line_num", "add_comment_line_num",
                                     "del_comment_line_num"};

py::dict file_record(py::handle dir_path, py::handle code, py::handle comment, py::handle blank, py::handle total,
                     py::handle language, bool full_scan) {
    // For example, a full scan with code 10, blank 2 and comment 3 gives add_code 10, add_blank 2,
    // add_comment 3 and change_type "add". In an incremental scan all nine counters stay zero and
    // change_type is "".
    PyObject* change[9] = {};
    if (full_scan) {
        change[AddCode] = code.ptr();
        change[AddBlank] = blank.ptr();
        change[AddComment] = comment.ptr();
    }
    return file_like_record(dir_path, code, comment, blank, total, change, language,
                            template_for(full_scan ? keys().add : keys().empty));
}

py::dict deleted_record(py::handle dir_path, py::handle del_code, py::handle del_blank, py::handle del_comment,
                        py::handle language) {
    PyObject* change[9] = {};
    change[DelCode] = del_code.ptr();
    change[DelBlank] = del_blank.ptr();
    change[DelComment] = del_comment.ptr();
    // All four line counts of a deleted file are zero; only the three del counters come from the
    // arguments.
    py::handle zero(keys().zero);
    return file_like_record(dir_path, zero, zero, zero, zero, change, language, template_for(keys().del));
}

py::dict language_record(py::handle language, py::handle files, py::handle blank, py::handle comment,
                         py::handle code, py::handle total, bool full_scan) {
    const Keys& k = keys();
    // Built key by key, so the order is language, file_num, blank, comment, code, total, then the
    // nine counters, plus change_type last only in a full scan: 15 or 16 keys.
    py::dict d;
    PyObject* p = d.ptr();
    put(p, k.language, language.ptr());
    put(p, k.file_num, files.ptr());
    put(p, k.blank, blank.ptr());
    put(p, k.comment, comment.ptr());
    put(p, k.code, code.ptr());
    put(p, k.total, total.ptr());
    for (int i = 0; i < 9; ++i) put(p, k.change[i], k.zero);
    if (full_scan) {
        put(p, k.change[AddCode], code.ptr());
        put(p, k.change[AddBlank], blank.ptr());
        put(p, k.change[AddComment], comment.ptr());
        put(p, k.change_type, k.add);
    }
    return d;
}

py::dict diff_record(py::handle const (&counters)[9]) {
    const Keys& k = keys();
    py::dict d;
    // The keys follow kChangeKeys order, and each value is the caller's object as passed.
    for (int i = 0; i < 9; ++i) put(d.ptr(), k.change[i], counters[i].ptr());
    return d;
}

}  // namespace linetally
