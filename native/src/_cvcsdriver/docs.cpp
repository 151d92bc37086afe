// What help(CvcsDriver) shows of the class and its constructor; the methods carry their docstrings
// where they are added.
#include "driver.hpp"

namespace cvcs {

// Returns one string literal that adjacent-literal concatenation joins at compile time, so the
// pointer stays valid for the whole program and the caller owns and frees nothing. The constructor
// line it prints repeats the defaults of the __init__ entry in method_signatures, without
// **kwargs, so a changed default has to be changed in both texts or help() shows two different
// values.
const char* class_doc() {
    // The intervals, log names and defaults in this text are description only; nothing here sets
    // them, and the methods' own py::arg defaults, such as diff_lines' interval of 180, decide
    // what a call actually uses.
    return "Subversion implementation of the SCM driver interface: one repository URL and one working copy.\n"
           "\n"
           "CvcsDriver(parmes, *, ssh_file=None, port=22, print_enable=False,\n"
           "           stdout_filepath='cvcsdriver_stdout.log', stderr_filepath='cvcsdriver_stderr.log',\n"
           "           trust_server_cert=False, ssh_strict_host_key_checking='yes')\n"
           "\n"
           "parmes is the host's ScmParmes record: url (the repository URL, any svn scheme), dst (the\n"
           "working copy; a relative one is made absolute against the current directory when the driver\n"
           "is built), username and password (None or empty for none). svn reads the password on its\n"
           "standard input, never from a command line, and neither svn's environment nor that of what it\n"
           "starts (ssh, a tunnel) holds it; checkout and update offer the account to the configured URL's\n"
           "server alone (scheme, host and port, in every realm there), never to another server an\n"
           "external names. ssh_file is a private key for svn+ssh:// URLs, reached on port with\n"
           "StrictHostKeyChecking set to ssh_strict_host_key_checking and ssh's connection sharing off\n"
           "(ControlMaster=no, ControlPath=none), in every run, with an account or without (svn still gets\n"
           "the account, for a server behind the tunnel that asks for one);\n"
           "trust_server_cert adds svn's --trust-server-cert (a certificate of an unknown authority is\n"
           "accepted).\n"
           "\n"
           "Every operation runs svn through the host's process runner and raises a ScmCommandError kind\n"
           "when svn fails. A run that svn ends with status 0 fails only on svn's own lines on standard\n"
           "error ('svn: E...', 'svn: warning: ...'); other lines there (a tunnel's banner, ssh's notices)\n"
           "are logged at info level.\n"
           "\n"
           "interval: the stall limit of the runs of one call, in seconds without a new output line;\n"
           "after that the run counts as stuck, is stopped, and the host runner raises its own timeout\n"
           "error. None sets no limit. The default is 180, but None for checkout and update and 1800\n"
           "for blame. get_revision_time, can_reuse_by and remove take no interval; their runs wait 180\n"
           "seconds, as the properties' do.\n"
           "\n"
           "Paths: a relative path argument names a path in the working copy, taken from the working\n"
           "path, not from the process's current directory; a URL names a path of the repository\n"
           "itself. get_file's to_path is the exception: a relative one is taken from the current\n"
           "directory.\n"
           "\n"
           "Logs: the runs of svn checkout, update, cleanup, info and status, and get_file_list's\n"
           "svn list, append their command line and then their lines, standard output to stdout_filepath\n"
           "and standard error to stderr_filepath (relative names in the current directory of the process\n"
           "at the time of the run; either option given as None writes no such log). The calls that make\n"
           "those runs are checkout, update, cleanup, clean, the info calls, get_uncommit_files,\n"
           "get_external_files and get_file_list, and, through the info run they make, log, revision_range,\n"
           "list_revisions, check_merged_revision, get_revision_time, is_source_dir, check_auth,\n"
           "check_auth_with_cache, check_versioned_file, latest_revision and start_revision. Every other\n"
           "run writes no log: svn log's own, the diffs, blame, cat_file, get_file and ls_tree.\n"
           "print_enable has the runner show every run's command line and lines on the console, logged or\n"
           "not. Credentials are scrubbed from all of them.";
}

// Builds a new map on every call, keyed by method name, whose values point at static literals; a
// method without an entry here keeps whatever signature its binding derives.
std::map<std::string, const char*> method_signatures() {
    // The single entry gives __init__ a text signature because the constructor binds its own
    // arguments; its trailing **kwargs stands for the other keywords method_docs says are accepted
    // and ignored.
    return {
        {"__init__",
         "(self, parmes, *, ssh_file=None, port=22, print_enable=False, stdout_filepath='cvcsdriver_stdout.log', "
         "stderr_filepath='cvcsdriver_stderr.log', trust_server_cert=False, ssh_strict_host_key_checking='yes', "
         "**kwargs)"},
    };
}

// Has the same shape as method_signatures: a fresh map per call, one __init__ entry, and a value
// that points at a literal with static lifetime.
std::map<std::string, const char*> method_docs() {
    // This text sends readers to help(CvcsDriver) for the keyword options, so the option names in
    // class_doc and in both constructor entries must stay the same. The port range and the error
    // kinds it names are only described here; this function checks nothing.
    return {
        {"__init__",
         "Driver for one repository URL and one working copy (parmes.dst).\n"
         "\n"
         "The keyword options are described in help(CvcsDriver); a keyword of another name is accepted\n"
         "and has no effect. Raises ScmSSHKeyNotFoundError when ssh_file names a path that does not\n"
         "exist, and with ssh_file ScmCommandError for a port that is not 1-65535."},
    };
}

}  // namespace cvcs
