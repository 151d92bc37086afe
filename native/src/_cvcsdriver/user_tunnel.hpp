// The user's own svn+ssh tunnels under the confinement: ssh started by svn there may write nothing
// outside the working copy, so a shared connection that the user's ssh configuration asks for
// (ControlMaster) could not bind its socket, and the tunnel would fail where plain svn's works. The
// launcher switches sharing off for svn's own ssh tunnel; these carry the same switch for the user's.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver.hpp"

namespace cvcs {

// The tunnels of svn's `config` text `config` ([tunnels], and svn's own ssh one where that names none)
// whose command, as svn works it out (a definition that begins with $VAR runs that variable's value
// from `env` where it is set, else the words after it), runs ssh: each name with that command and
// `-o ControlMaster=no -o ControlPath=none` after its program, every other word as it stands. A
// definition given this way no longer falls back on SVN_SSH, which the launcher sets where it is unset.
// Not svn's own tunnel as it stands (the launcher's serves), nor the ssh one where `driver_tunnel` (the
// driver names its own). Pure C++.
std::vector<std::pair<std::string, std::string>> unshared_tunnels(
    std::string_view config, const std::function<std::optional<std::string>(const std::string&)>& env,
    bool driver_tunnel);

// Adds to a confined run's `tokens` a --config-option for each of the unshared_tunnels of the svn
// settings the run reads (the machine's and the user's) and the environment it runs with.
void add_unshared_tunnels(py::handle self, std::vector<std::string>& tokens);

}  // namespace cvcs
