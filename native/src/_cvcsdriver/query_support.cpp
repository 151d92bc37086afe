/*
 * Chooses the target of a query, adds the empty peg, sorts caught Python errors into families and
 * turns client date texts into epoch seconds. remember_own_date_parser runs at class building and
 * stores the class's own _convert_str_to_datetime function. Each LocalTimes later compares its
 * instance's bound method with that stored function to decide whether the C++ clock may stand in
 * for it.
 */
#include "query_support.hpp"

#include "../../common/no_nul.hpp"
#include "reader_text.hpp"

namespace cvcs {
namespace {

// This owns the reference that release() hands over. It is null when the class dict has no such
// entry.
PyObject* g_own_date_parser = nullptr;  // the class's own _convert_str_to_datetime function

}  // namespace

std::string working_path_text(py::handle self) {
    py::object wp = self.attr("_working_path");
    return wp.is_none() ? std::string() : common::to_utf8(wp);
}

py::object query_target(py::handle self, py::handle path) {
    if (path.is_none()) return self.attr("_working_path");
    // A URL of any scheme names the repository itself (file:// and svn:// too, which the prefix checks
    // leave to the local-path rule); joined to the working path it would name nothing.
    if (is_url(path) || common::truthy(self.attr("_check_path_prefix")(path)))
        return py::reinterpret_borrow<py::object>(path);
    return os_path().attr("join")(self.attr("_working_path"), path);
}

bool needs_empty_peg(py::handle target) {
    const std::string text = common::to_utf8(target);
    if (text.find('@') != std::string::npos) return true;
    return is_url(target) && text.find("%40") != std::string::npos;
}

std::string at_safe(py::handle self, py::handle target) {
    std::string word = target_operand(self, target);
    // For example, "a@b" becomes "a@b@", so svn reads an empty peg and keeps the name whole.
    if (needs_empty_peg(target)) word += '@';
    return word;
}

void check_revisions(py::handle self, std::initializer_list<py::handle> revisions) {
    for (py::handle revision : revisions)
        if (!revision.is_none()) revision_operand(self, revision);
}

bool is_scm_command_error(const py::error_already_set& error) {
    return PyErr_GivenExceptionMatches(error.type().ptr(), module().attr("ScmCommandError").ptr());
}

bool is_ordinary_error(const py::error_already_set& error) { return error.matches(PyExc_Exception); }

void remember_own_date_parser(PyClassBuilder& cls) {
    py::object f = cls.cls().attr("__dict__").attr("get")("_convert_str_to_datetime");
    // An entry in the class dict may be an instancemethod wrapper. Unwrapping it gives the plain
    // function that bound methods carry, so the identity test in LocalTimes can match.
    if (PyInstanceMethod_Check(f.ptr())) f = py::reinterpret_borrow<py::object>(PyInstanceMethod_GET_FUNCTION(f.ptr()));
    g_own_date_parser = f.is_none() ? nullptr : f.release().ptr();
}

LocalTimes::LocalTimes(py::handle self) : self_(self) {
    py::object method = self.attr("_convert_str_to_datetime");
    // The fast path is allowed only for a bound method of this very object whose function is the
    // stored one. An override on a subclass or on the instance sends every text through Python.
    own_parser_ = g_own_date_parser && PyMethod_Check(method.ptr()) && PyMethod_GET_SELF(method.ptr()) == self.ptr() &&
                  PyMethod_GET_FUNCTION(method.ptr()) == g_own_date_parser;
}

py::object LocalTimes::seconds(std::string_view datetime) {
    std::string key(datetime);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    double value = 0;
    py::object result;
    // A text that the clock refuses goes through the driver's method and time.mktime instead.
    // Results from either path are cached under the same text.
    if (own_parser_ && clock_.seconds(datetime, value)) {
        result = py::float_(value);
    } else {
        py::object when = self_.attr("_convert_str_to_datetime")(common::from_utf8(datetime));
        result = py::float_(module().attr("time").attr("mktime")(when.attr("timetuple")()));
    }
    cache_.emplace(std::move(key), result);
    return result;
}

py::object url_path(py::handle rel) {
    common::refuse_nul(rel);
    return module().attr("quote")(rel);
}

py::object diff_path(py::handle path, const char* state) { return module().attr("DiffPath")(path, state); }

}  // namespace cvcs
