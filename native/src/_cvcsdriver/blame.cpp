// blame: the revision, author and time of every line of one file, from "svn blame --verbose".
#include <unordered_map>

#include "auth_cache.hpp"
#include "blame_line.hpp"
#include "query_support.hpp"

namespace cvcs {
namespace {

// Takes ownership of the new reference a C API call returns; a null result means that call set a
// Python error, which is raised here.
py::object steal(PyObject* o) {
    if (!o) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(o);
}

// The fields of one head; a blame repeats a few heads over thousands of lines.
struct Fields {
    py::object author, revision, timestamp;
};

// Runs svn blame on the target and turns every output line into a BlameInfo, in output order.
// Lines that share a head reuse one Fields entry, so the author, revision conversion and local
// time are computed once per head.
py::list blame(py::object self, py::object path, py::object revision, py::object ignore_whitespace,
               py::object /*include_externals*/, py::object /*include_email*/, py::object interval) {
    Run run;
    run.tokens = svn("blame");
    py::object target = query_target(self, path);
    run.tokens.push_back(at_safe(self, target));
    run.tokens.emplace_back("--verbose");
    add_non_interactive(self, run.tokens);
    if (!revision.is_none()) {
        run.tokens.emplace_back("--revision");
        run.tokens.push_back(revision_operand(self, revision));
    }
    // Only the object True turns this on, so a truthy non-bool such as 1 does not. The value tells
    // svn's diff to ignore white-space changes and line-ending styles.
    if (ignore_whitespace.ptr() == Py_True) run.tokens.insert(run.tokens.end(), {"-x", "'-w --ignore-eol-style'"});
    // Declared here so that the cache, and its directory, outlive the run below.
    std::optional<AuthCache> account;  // where the target lies in an external's working copy
    add_query_credentials(self, run.tokens, target, account, interval);
    run.locale_env = true;
    run.universal_newlines_off = true;
    run.interval = interval;

    py::object convert = self.attr("__convert_base_type__");
    py::object record = module().attr("BlameInfo");
    LocalTimes times(self);
    // Fields for a line with no readable head: author "-", revision "-" and time 0.0.
    const Fields none{py::str("-"), py::str("-"), py::float_(0.0)};
    std::unordered_map<std::string, Fields> heads;
    py::list out;
    std::string scratch;
    run_each(self, run, [&](py::handle line) {
        const Fields* f = &none;
        BlameHead head;
        if (PyUnicode_Check(line.ptr()) && read_blame_head(common::utf8_view(line, scratch), head)) {
            // The head is a view into `scratch`, which the next line overwrites, so the key copies
            // it.
            const std::string key(head.head);
            auto it = heads.find(key);
            if (it == heads.end()) {
                Fields made{common::from_utf8(head.author), convert(common::from_utf8(head.revision)),
                            times.seconds(head.datetime)};
                it = heads.emplace(key, std::move(made)).first;
            }
            f = &it->second;
        }
        // Slot 0 stays empty for PY_VECTORCALL_ARGUMENTS_OFFSET. The four arguments are author,
        // None, revision and timestamp.
        PyObject* args[5] = {nullptr, f->author.ptr(), Py_None, f->revision.ptr(), f->timestamp.ptr()};
        py::object info = steal(PyObject_Vectorcall(record.ptr(), args + 1, 4 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
        if (PyList_Append(out.ptr(), info.ptr()) != 0) throw py::error_already_set();
    });
    return out;
}

}  // namespace

void add_blame_methods(PyClassBuilder& cls) {
    cls.method("blame", &blame, py::arg("path"), py::arg("revision") = py::none(), py::arg("ignore_whitespace") = false,
               py::arg("include_externals") = false, py::arg("include_email") = false, py::arg("interval") = 1800,
               "BlameInfo of every line; a line no revision owns yet is (\"-\", None, \"-\", 0.0).");
}

}  // namespace cvcs
