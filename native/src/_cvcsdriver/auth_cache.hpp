// The configured account kept for the configured repository's server alone, in svn runs that may
// contact other servers (the externals a checkout or an update places).
//
// svn hands an account given on its command line to whichever server asks for one, so a repository's
// external on another server would receive the configured user name and password. svn's own credential
// cache answers only for the realm it was stored for (scheme, host, port and the server's realm name):
// a configuration directory made for the call holds the user's own svn settings and that cache, filled
// by an `svn info` of the configured URL alone; the run that places externals then gets the directory
// and no account. An external on the configured server is fetched with the account, one on another
// server as if no account were configured.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "../../common/call_directory.hpp"
#include "driver.hpp"

namespace cvcs {

class AuthCache {
public:
    // Makes the directory (mode 0700, in the temporary directory) and copies the user's svn settings
    // into it, only where the driver has an account; OSError when it cannot be made. It goes, with the
    // cache in it, when the object goes; it is held (locked) meanwhile, and where the process is killed
    // first, the next call that makes an AuthCache (every checkout and update, with or without an
    // account) removes it: each first sweeps the temporary directory of those no call holds.
    explicit AuthCache(py::handle self);
    AuthCache(const AuthCache&) = delete;
    AuthCache& operator=(const AuthCache&) = delete;

    // Whether the driver has an account: else the run takes the ordinary credential tail.
    bool active() const { return dir_.made(); }
    // The words that stand for the credential tail: "--config-dir" and the directory.
    void add_options(std::vector<std::string>& tokens) const;
    // Stores the account for the configured URL's realm, once: svn info of that URL with the account,
    // its password on stdin, bounded by `interval`. Its network and authentication errors are raised
    // as the checkout's would be; any other failure (a URL gone at HEAD that an update to an older
    // revision still reads) leaves the cache as it stands, and the run that follows decides. What svn
    // wrote is then the owner's alone (files 0600, directories 0700).
    void fill(py::handle self, py::handle interval);

private:
    common::CallDirectory dir_;
    bool filled_ = false;
};

// Whether a query's `target` is a local path in a working copy other than the driver's (an external's
// own working copy below the working path, or one elsewhere): the working copy svn finds for it
// (working_copy_root) is not the one it finds for the working path, or lies below the working path.
bool in_another_working_copy(py::handle self, py::handle target);

// The credential tail of a query on `target`: the ordinary one, except where the target lies in another
// working copy (whose server svn reads from there): then the cache, emplaced in `cache` (which must
// outlive the run) and filled, and its directory.
void add_query_credentials(py::handle self, std::vector<std::string>& tokens, py::handle target,
                           std::optional<AuthCache>& cache, py::handle interval);

}  // namespace cvcs
