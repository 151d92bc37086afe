// The configured account kept for the configured repository's server alone, in svn runs that may
// contact other servers (the externals a checkout or an update places).
//
// svn hands an account given on its command line to whichever server asks for one, so a repository's
// external on another server would receive the configured user name and password. svn's own credential
// cache answers only for the realm it was stored for (scheme, host, port and the server's realm name):
// a configuration directory made for the call holds the svn settings (the machine's and the user's) and
// that cache, filled by an `svn info` of the configured URL alone; the run that places externals then
// gets the directory and no account. An external on the configured server (scheme, host and port) is fetched with the
// account, in whatever realm it lies there: where svn could not reach one in a realm the cache did not
// hold, the account is stored for that external's URL too and svn places what is left. One on another
// server is fetched as if no account were configured.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../../common/call_directory.hpp"
#include "driver.hpp"

namespace cvcs {

class AuthCache {
public:
    // Makes the directory (mode 0700, in the temporary directory) and writes into it the svn settings
    // svn would read without it (the machine's and the user's, merged), only where the driver has an
    // account; ScmCommandError where another user may rename or replace what a directory on the way to
    // the temporary directory holds, OSError when it cannot be made. It goes, with the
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
    // its password on stdin, bounded by `interval`. What svn says there is raised (a wrong account, the
    // network, the server), except that the URL does not exist at HEAD: an update to an older revision
    // still reads it, and svn stored the account before it looked for the path. What svn wrote
    // is then the owner's alone (files 0600, directories 0700), after every store.
    void fill(py::handle self, py::handle interval);
    // The same for `url`, where it lies on the configured server (else nothing is stored, nothing
    // runs), once per URL: the account for that URL's realm.
    void fill_for(py::handle self, py::handle url, py::handle interval);
    // After a run that failed with `error`: where svn could not place externals on the configured
    // server ("Unable to connect" to their URLs), stores the account for such URLs not tried before,
    // in svn's order, until one adds a realm the cache did not hold yet: then true, and a rerun may
    // place what is left. A store that fails is logged and changes nothing (the run's error stands).
    bool fill_for_failed_externals(py::handle self, const py::error_already_set& error, py::handle interval);

private:
    void store(py::handle self, const std::string& url_operand, py::handle interval);
    std::set<std::string> realms() const;

    common::CallDirectory dir_;
    bool filled_ = false;
    std::set<std::string> stored_urls_;
};

// Whether a query's `target` is a local path in a working copy other than the driver's (an external's
// own working copy below the working path, or one elsewhere): the working copy svn finds for it
// (working_copy_root) is not the one it finds for the working path, or lies below the working path.
bool in_another_working_copy(py::handle self, py::handle target);

// The credential tail of a query on `target`: the ordinary one, except where the target lies in another
// working copy (whose server svn reads from there): then the cache, emplaced in `cache` (which must
// outlive the run), and its directory. The cache holds the account for the realm of the target's URL
// (read from its working copy) where that lies on the configured server, and nothing for another.
void add_query_credentials(py::handle self, std::vector<std::string>& tokens, py::handle target,
                           std::optional<AuthCache>& cache, py::handle interval);

}  // namespace cvcs
