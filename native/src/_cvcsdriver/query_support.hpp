// What the query operations (log, diffs, blame, status, lists, contents) share on top of the frame:
// choosing a target, the trailing "@" that keeps svn from reading a peg revision out of a name, the
// local-time reading of the client's dates and the record constructors.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "../../common/interval.hpp"
#include "driver.hpp"
#include "reader_text.hpp"

namespace cvcs {

// The working path as UTF-8 ("" when the driver has none).
std::string working_path_text(py::handle self);

// The target of a query on `path`: the working path for None; `path` itself when it is a URL of any
// scheme or self._check_path_prefix(path) accepts it; else the working path joined with `path`.
py::object query_target(py::handle self, py::handle path);

// The scm_url property, with the local info it may need bounded by the caller's stall limit.
py::object scm_url_within(py::handle self, py::handle interval);

// A root-relative path percent-encoded as a URL path (the module's `quote`). A NUL is refused first:
// encoded it would reach svn as "%00", which svn decodes and cuts the name at.
py::object url_path(py::handle rel);

// True when svn would read a peg revision out of the target's name: it holds an "@", or, for a URL,
// an "@" written "%40" (svn decodes it first). An empty peg ("target@") keeps such a name whole.
bool needs_empty_peg(py::handle target);

// Refuses an option-like revision (revision_operand's error) before anything runs; None passes.
void check_revisions(py::handle self, std::initializer_list<py::handle> revisions);

// `error` is an exception of the host's ScmCommandError family.
bool is_scm_command_error(const py::error_already_set& error);
// `error` is an ordinary exception (the Exception family).
bool is_ordinary_error(const py::error_already_set& error);

// Seconds since the epoch of a client date-time (local time), as
// time.mktime(self._convert_str_to_datetime(text).timetuple()); computed here when the driver's own
// date parser is in place and the text is plain, else through the driver's method. Remembers the
// texts it has read.
class LocalTimes {
public:
    explicit LocalTimes(py::handle self);
    py::object seconds(std::string_view datetime);

private:
    py::handle self_;
    bool own_parser_;
    text::LocalClock clock_;
    std::unordered_map<std::string, py::object> cache_;
};

// Remembers, at class building, the driver's own date parser (to tell it from a host's override).
void remember_own_date_parser(PyClassBuilder& cls);

// DiffPath(path, state) by position.
py::object diff_path(py::handle path, const char* state);

}  // namespace cvcs
