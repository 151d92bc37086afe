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

// The joined error lines of one run tell that svn got no answer from the repository's server: an
// account refused (a wrong password, no credentials, access forbidden), or no connection (refused,
// reset, timed out, unreachable, a host name that does not resolve, an HTTP or TLS failure, a tunnel
// that closed). Read from svn's error codes ("svn: E170001: ..."), which no message language changes.
bool reached_no_server(std::string_view text);

}  // namespace cvcs
