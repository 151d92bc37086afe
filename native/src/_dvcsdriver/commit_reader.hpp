// The commit reader: git's show output in the reader's format turned into LogInfo records, for one
// commit (_show_commit) or for many commits in one run (log).
#pragma once

#include "driver.hpp"

namespace dvcs {

// Reads the output lines of one commit into its per-run buffer map, in output order.
//
// Two states: header lines ("-AUTHOR:", "-EMAIL:", "-TIME:", "-MESSAGE:...-----------") set the
// fields until the first name-status line; from then on only name-status lines count, so the header
// lines that "-m" repeats for each further parent of a merge change nothing. Lines before the first
// "-AUTHOR:" line (the header and message of an annotated tag) are not the commit's and are skipped.
class CommitParser {
public:
    // record_type: what each changed path is built with, called as record_type(path, state).
    CommitParser(py::dict datadict, py::object record_type);
    void feed(py::handle line);
    py::dict datadict() const { return data_; }

private:
    void feed_file_line(py::handle line, std::string_view text);
    // The Python patterns themselves, for what the byte matcher leaves to them: a line holding a line
    // feed, or a name-status line that begins with non-ASCII text (Unicode \w and \s).
    void feed_with_re(py::handle line);
    void add_path(char status, py::str path);
    void set_file_flag() {
        if (file_flag_) return;
        file_flag_ = true;
        data_["file_flag"] = true;
    }

    py::dict data_;
    py::object diff_path_;
    py::list changed_;
    bool started_ = false;    // the first "-AUTHOR:" line has been seen
    bool file_flag_ = false;  // the first name-status line has been seen
};

// The record of a parsed commit, built by keyword from its buffer. When building fails, the command
// and the buffer are logged at error level and the exception passes on.
py::object commit_record(py::dict datadict, const std::vector<std::string>& tokens);

// The records of every commit that `git rev-list <range>` lists, in its order, each equal to what
// _show_commit gives for that id: one git log run in the working copy (plus one batched read of the
// merges when path_limited). add_range puts the listing's arguments after git log's own.
py::list read_history(py::handle self, const std::function<void(common::Command&)>& add_range, py::object interval,
                      bool path_limited);

// Reads the commits `ids` (full commit ids, as rev-list prints them) with as few git show runs as the
// command-line limit allows, one record per element of `ids` and equal to what _show_commit gives for
// it. None when some element is not a full commit id; the caller then reads them one by one. The runs
// keep _show_commit's stall limit, or the caller's `interval` where that is tighter.
py::object read_commits(py::handle self, py::list ids, py::handle interval);

// True when the object's _show_commit is the driver's own, so that reading many commits in one run
// gives what it would give.
bool show_commit_is_own(py::handle self);

}  // namespace dvcs
