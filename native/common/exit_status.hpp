// How a run ended, as the host runner's wait() reports it, and the one text of a failed end.
//
// A runner whose wait() returns an int reports the exit status (negative: killed by that signal, the
// subprocess convention); an int subclass counts as the int it holds, whatever its own methods say.
// Any other result (None, a bool, an object) reports nothing, and such a run is judged by its lines
// alone.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

namespace common {
namespace py = pybind11;

class ExitStatus {
public:
    ExitStatus() = default;  // nothing reported
    static ExitStatus of(py::handle waited);

    bool known() const { return known_; }
    // Known and not 0: a non-zero exit or a signal.
    bool failed() const { return known_ && !zero_; }
    bool signalled() const { return known_ && signal_; }
    // The exit status itself, when it fits (else INT_MIN or INT_MAX); 0 when nothing was reported.
    int code() const { return code_; }
    // "exited with status 128" / "killed by signal 9".
    std::string describe() const;

private:
    bool known_ = false, zero_ = true, signal_ = false;
    int code_ = 0;
    std::string number_;  // the status (or the signal) in decimal, as the runner gave it
};

// The command's first words: the program and its subcommand ("git pull", "git submodule update",
// "svn update"), options before the subcommand and quoted values skipped; no outside value stands in
// it.
std::string command_words(const std::vector<std::string>& tokens);

// "<first words> exited with status N" / "<first words> killed by signal N": the message of a run that
// failed without an error line.
std::string failure_message(const std::vector<std::string>& tokens, const ExitStatus& status);

}  // namespace common
