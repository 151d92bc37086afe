// What an svn stderr line is, and which error kind a run's joined error lines make. Pure C++.
#pragma once

#include <string_view>

namespace cvcs {

enum class StderrLine {
    Ignore,         // no error: empty, or a notice such as "Skipping binary file"
    LocaleWarning,  // a locale warning of the shell or of svn: logged, no error
    Error,          // collected under errlines
};

StderrLine classify_stderr_line(std::string_view line);

// The host exception kind for the joined error lines of one run: the first row of the table that
// finds a match anywhere in the text, else "ScmCommandError".
const char* error_kind(std::string_view text);

// A line svn itself wrote on stderr: an error ("svn: E<6 digits>: ...") or a warning ("svn: warning:
// ..."). Anything else there comes from another program of the run (a tunnel's banner, ssh's notices).
bool is_svn_line(std::string_view line);

// The number of an "svn: E<6 digits>: " line, or -1.
long svn_error_code(std::string_view line);

}  // namespace cvcs
