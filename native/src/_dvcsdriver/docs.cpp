// What help(DvcsDriver) shows: the class text, the constructor's parameters, and under each public
// method's signature its summary and what its arguments and result need said.
#include "driver.hpp"

namespace dvcs {

// Returns a pointer to a string literal, which has static storage, so the caller may keep it for
// the life of the program without copying or freeing it. The text is written as prose for help()
// and holds no markup. Its claims describe how other parts of the driver behave, so it has to be
// edited whenever that behaviour changes.
const char* class_doc() {
    // The adjacent literals are joined by the compiler into one string, so each line needs its own
    // "\n" and the text is never reflowed at run time. Several figures here must stay in step with
    // the code. The stall limit of 180 is the default of Run::interval and the interval default
    // that add_file_content_methods gives get_file and cat_file. The fallback error kind named
    // here is the command kind, which _cmd_error_match raises when no row of its table matches.
    // The log lists in the Logs paragraph follow the runs that set log_stdout or log_stderr. A run
    // that gains or loses one of those flags has to move between these lists.
    return "Git implementation of the SCM driver interface: one repository and one working copy.\n"
           "\n"
           "DvcsDriver(parmes, *, ssh_file=None, port=22, print_enable=False,\n"
           "           stdout_filepath='dvcsdriver_stdout.log', stderr_filepath='dvcsdriver_stderr.log')\n"
           "\n"
           "parmes is the host's ScmParmes record: url ('<url>#<branch>', the branch 'master' without\n"
           "'#'), dst (the working copy; a relative one is made absolute against the current directory\n"
           "when the driver is built), username and password (None or empty for none). The account\n"
           "reaches git for the configured server (scheme, host and port) alone, through each run's own\n"
           "environment, never through a command line, .git/config or a log: an in-memory configuration\n"
           "the run includes rewrites that server's URLs to carry it, so git and git-lfs send it from\n"
           "the first request. There no other identity of the user's answers: ~/.netrc, the user's\n"
           "credential helpers (neither asked nor told), URL rewrites shorter than the driver's (it\n"
           "rewrites the server, each directory above the repository and the repository's URL; among\n"
           "equals git takes the user's), extra headers and cookie files of the user or the working\n"
           "copy (git-lfs reads only the unscoped http.cookieFile), user information left in the origin\n"
           "URL (update takes it out first). A proxy is never given the account. Other servers (a\n"
           "submodule elsewhere), and every server of a driver without credentials, get the user's\n"
           "netrc, helpers and settings as plain git does.\n"
           "ssh_file is a private key used when no password is configured (a password wins), port its SSH\n"
           "port. With ssh_file and no password, an http(s) URL (a submodule's too) becomes git@host:path,\n"
           "without the URL's own port and user information, which belong to http; beside a password it\n"
           "stays http(s). With user and password, a git@host:path URL becomes https://host/path.\n"
           "\n"
           "Every operation runs git through the host's process runner and raises a ScmCommandError kind\n"
           "when git fails. A revision argument is a revision only: a missing one fails also where a file\n"
           "of that name is tracked, and HEAD means the commit also beside a tracked file named HEAD.\n"
           "That holds everywhere but in reset and check_merged_revision, whose git commands take no\n"
           "'--': beside a tracked file named HEAD they fail as plain git does, and so do update\n"
           "(with enable_reset) and clean(force_reset=True), which reset first; reset at level 'mixed'\n"
           "takes a missing revision that names a tracked file for that file.\n"
           "\n"
           "The user's own git settings and the host's environment change no answer and break no step.\n"
           "Every run gets, through its own environment (the process's is never written): git's default\n"
           "output forms (no colour, columns, external diff program or other diff prefixes, blame's\n"
           "author names); what the driver's steps assume (submodule.recurse=false,\n"
           "clone.defaultRemoteName=origin, checkout.guess=true); neutral values (mailmap.file and\n"
           "mailmap.blob empty, diff.ignoreSubmodules=none); git's English messages; no trace output\n"
           "(every GIT_TRACE* variable, GIT_CURL_VERBOSE and GIT_TRANSFER_TRACE removed, GIT_TRACE2,\n"
           "GIT_TRACE2_PERF and GIT_TRACE2_EVENT set to 0 above the trace2 settings); a path as that one\n"
           "path (GIT_GLOB_PATHSPECS, GIT_NOGLOB_PATHSPECS and GIT_ICASE_PATHSPECS removed, and\n"
           "GIT_LITERAL_PATHSPECS=1 wherever a run names a path: '[', '*', '?' and a leading ':' are\n"
           "plain characters); no terminal prompt where a run may contact a remote; and, where ssh_file\n"
           "is used, the driver's ssh command run as OpenSSH, whatever core.sshCommand, ssh.variant or\n"
           "an inherited GIT_SSH_COMMAND or GIT_SSH_VARIANT say (without it they serve as for plain\n"
           "git). The user's credentials, proxies, filters, pull.rebase, merge.ff and other settings\n"
           "still apply. A repository's own .mailmap and .gitmodules settings stay the repository's.\n"
           "\n"
           "interval: the stall limit of the runs of one call, in seconds without a new output line;\n"
           "after that the run counts as stuck, is stopped, and the host runner raises its own timeout\n"
           "error. None sets no limit. The default is 180, but None for checkout, update, diff and\n"
           "diff_lines. get_revision_time, get_submodule_infos, can_reuse_by and remove take no\n"
           "interval; their runs wait 180 seconds, as the properties' do.\n"
           "\n"
           "Paths: a relative path argument names a path in the working copy, taken from its top\n"
           "directory (the working path), not from the process's current directory. The exceptions say\n"
           "so in their own help: ls_tree's directory, get_file's to_path and blame's file with\n"
           "include_externals. With include_externals, get_file, blame and diff run git in the file's\n"
           "own directory (a submodule's repository); that directory, and each submodule's that\n"
           "diff_summarize and find_submodule_infos visit, must resolve (links followed) inside the\n"
           "working copy, else ScmPathNotExistError names the path before git runs there.\n"
           "\n"
           "Logs: some runs append their command line and then their lines, standard output to\n"
           "stdout_filepath and standard error to stderr_filepath (relative names in the current\n"
           "directory of the process at the time of the run; either option given as None writes no such\n"
           "log). Both files: reset and reset_all_submodules (also as update and clean(force_reset=True)\n"
           "run them) and info_by_remote. stdout_filepath alone: update's pull, its standard error\n"
           "merged into its output. stderr_filepath alone: get_merge_revision, get_branch_first_revision,\n"
           "get_parent_revision, list_revisions, check_merged_revision, check_branch_at_detach_state,\n"
           "check_auth, check_auth_with_cache, set_credential_cache, unset_credential_helper,\n"
           "get_uncommit_files, is_source_dir, clean, clean_submodules, check_versioned_file,\n"
           "info_by_local's branch query, get_file's look-up of the file's repository with\n"
           "include_externals, and in checkout and update the large-file runs and each submodule's URL\n"
           "setting. Every other run writes no log, among them checkout's clone and checkout, log,\n"
           "revision_range, blame, the diffs, cat_file, get_file's own run, the file and tree listings\n"
           "and the submodule queries. print_enable has the runner show every run's command line and\n"
           "lines on the console, logged or not. Credentials are scrubbed from all of them.";
}

// Builds a fresh map on every call, keyed by the Python method name, with the parameter list that
// help() shows as that method's signature. The value is a text that begins with "(self, ...)", in
// Python syntax. It holds a pointer to a literal, not a copy, so the map owns no memory.
std::map<std::string, const char*> method_signatures() {
    // Holds a single entry. __init__ ends in **kwargs, so the signature that help() shows comes
    // from this text. The defaults in it, port 22, print_enable False and the two log names, must
    // match both the constructor and the class text above. If a default changes in only one place,
    // help() shows a value the driver does not use.
    return {
        {"__init__",
         "(self, parmes, *, ssh_file=None, port=22, print_enable=False, stdout_filepath='dvcsdriver_stdout.log', "
         "stderr_filepath='dvcsdriver_stderr.log', **kwargs)"},
    };
}

// Builds a fresh map on every call from a Python name to its help text. The names cover public
// methods and also the properties scm_url and scm_dir. For entries of more than one sentence, the
// first line is the summary and a blank line separates it from the details, the layout help()
// expects. Each value is a static literal, so the map holds pointers and never owns text.
std::map<std::string, const char*> method_docs() {
    // A std::map orders its keys by name, so the order written here only serves readers. If a key
    // is written twice, the initializer keeps the first entry and silently drops the later one.
    // Each text restates defaults that live in the binding code. For example, get_file is bound
    // with include_externals=false and interval=180, and cat_file with interval=180. Those
    // defaults, and behaviour such as get_file naming to_path as given in its errors, must be
    // changed here in step with the method itself.
    return {
        {"__init__",
         "Driver for one repository URL ('<url>#<branch>') and one working copy (parmes.dst).\n"
         "\n"
         "The keyword options are described in help(DvcsDriver); a keyword of another name is accepted\n"
         "and has no effect. Raises ScmSSHKeyNotFoundError when ssh_file is to be used and is missing."},
        {"checkout",
         "Clones the repository into the working path and checks out revision (default: the branch head).\n"
         "\n"
         "callback gets every output line of the clone; enable_submodules updates the submodules\n"
         "recursively, enable_lfs pulls large files. Returns the clone's output lines. The origin URL is\n"
         "set back to the configured one afterwards, also when a step fails. A gitlink that .gitmodules\n"
         "does not name has no URL to fetch from: it stays empty, with a warning naming it."},
        {"update",
         "Resets, pulls and checks out revision in the existing working copy; returns git's pull lines.\n"
         "\n"
         "enable_reset resets hard first; enable_checkout checks revision out after the pull (HEAD when\n"
         "None); callback, enable_submodules and enable_lfs are those of checkout. A gitlink that\n"
         ".gitmodules does not name stays empty, with a warning naming it, as in checkout, and the\n"
         "submodule reset (enable_reset with enable_submodules) fails on it, as git submodule foreach\n"
         "does. A submodule the repository has removed is passed by, as git's own update does; git\n"
         "leaves its URL in the working copy's configuration, and so does update. With an account\n"
         "configured, update first sets the origin URL again without the user information it may hold\n"
         "(an old account, another user's name), so that the pull goes as the configured account."},
        {"reset",
         "Resets the working copy (and, when asked, every submodule) to revision at the given level.\n"
         "\n"
         "level is 'hard', 'soft' or 'mixed'; revision defaults to HEAD. Returns True. The command has\n"
         "no '--': beside a tracked file named HEAD it fails as plain git does."},
        {"reset_all_submodules", "Resets every submodule of the working copy, recursively, at the given level."},
        {"info", "Repository info of the working copy, or of the configured remote branch when remote is true."},
        {"info_by_local", "Info of the working copy: origin URL, HEAD commit, its time and author, current branch."},
        {"info_by_remote", "Info of the configured branch on the remote: URL, head commit and branch name."},
        {"ls_tree",
         "Entries ({'path', 'type', 'revision'}) of the tree of revision below path.\n"
         "\n"
         "git runs in the directory path (default: the working path; a relative one is taken from the\n"
         "process's current directory). recursive=True lists every level; a submodule is one 'commit'\n"
         "entry. Raises FileNotFoundError when the directory does not exist."},
        {"find_submodule_infos",
         "All submodules of the working copy, nested ones included, by root-relative path.\n"
         "\n"
         "A submodule is one with a URL in its repository's configuration and a gitlink at its path in\n"
         "HEAD: the URL git leaves behind for a removed submodule does not count."},
        {"get_submodule_infos", "All submodules of the working copy as SubmoduleInfo records."},
        {"check_auth",
         "True when the server accepts the configured credentials or SSH key.\n"
         "\n"
         "With raise_exception the ScmCommandError kind of a refusal is raised instead of returning False."},
        {"check_auth_with_cache", "True when git gets in with what it already has, without the configured credentials."},
        {"set_credential_cache", "Points the user's global credential helper at git's cache for timeout seconds."},
        {"set_credential_store", "Points the user's global credential helper at git's store in store_file."},
        {"unset_credential_helper", "Removes the user's global credential helper entry."},
        {"get_revision_time", "Commit time of revision, in seconds since the epoch (float)."},
        {"get_merge_revision",
         "Best common ancestor of parent_branch and source_branch, or None when they share no commit.\n"
         "\n"
         "Both arguments are required; source_branch None (or empty) means HEAD."},
        {"get_branch_first_revision", "Oldest commit in source_revision..target_revision, or None for an empty range."},
        {"get_parent_revision",
         "First parent of revision, or None for a root commit.\n"
         "\n"
         "revision is required; None (or empty) means HEAD."},
        {"list_revisions", "Commit ids reachable from branch, newest first (first parents only when asked)."},
        {"check_merged_revision",
         "False when revision occurs on HEAD's first-parent history, else True.\n"
         "\n"
         "The command has no '--': beside a tracked file named HEAD it fails as plain git does."},
        {"check_branch_at_detach_state", "True when the working copy's HEAD is detached."},
        {"revision_range",
         "Commit ids from start_revision to end_revision (default HEAD), newest first.\n"
         "\n"
         "path limits them to the commits that touched it; limit caps their number (0: no cap)."},
        {"log", "LogInfo records of revision_range(...) with the same arguments, in the same order."},
        {"revision_sort", "The revisions ordered by commit time, oldest first (newest first with reverse)."},
        {"revision_lt", "True when start_revision was committed before end_revision."},
        {"diff", "Unified diff of path between two revisions, as text."},
        {"diff_lines", "Added and deleted line numbers of path between two revisions (DiffInfo)."},
        {"diff_linenum", "Added and deleted line counts per file of one commit (DiffNumInfo records)."},
        {"diff_summarize",
         "Changed paths between two revisions as DiffPath records, submodules optionally included.\n"
         "\n"
         "path limits the listing to a directory or file; include_externals adds the changes inside\n"
         "submodules; with rename a renamed file is one 'rename' record whose path is [old, new], else\n"
         "a 'del' and an 'add'."},
        {"diff_summarize_in_working_path", "Changed paths between two revisions inside one directory of the working copy."},
        {"get_submodule_revisions", "Commit each submodule records at revision, by submodule path."},
        {"blame",
         "Last change of every line of path at revision, as BlameInfo records.\n"
         "\n"
         "ignore_whitespace=True skips whitespace-only changes; include_email fills in the authors'\n"
         "e-mail addresses (a second git run). include_externals=True runs git in the file's own\n"
         "directory, so that a file inside a submodule is blamed there: give path absolute then."},
        {"get_uncommit_files", "Uncommitted changes of the working copy as DiffPath records."},
        {"get_file_list", "Tracked files of the working copy (submodules' files too with include_externals)."},
        {"get_file",
         "Writes path as revision stores it to the file to_path.\n"
         "\n"
         "A relative to_path is taken from the directory git runs in: the working copy, or with\n"
         "include_externals the file's own directory; pass an absolute one to be sure. interval\n"
         "also bounds the wait for a FIFO's reader (180 seconds where it is None); errors name\n"
         "to_path as given."},
        {"cat_file", "Content of path as revision stores it, as text."},
        {"remove", "Deletes the working copy."},
        {"is_source_dir", "True when the working path is inside a git work tree."},
        {"clean",
         "Removes every untracked file of the working copy, ignored ones too (after a reset with force_reset).\n"
         "\n"
         "With path only those below that path, its name taken literally (no glob or ':' magic)."},
        {"cleanup", "Deletes the index lock file an interrupted git run left behind."},
        {"clean_submodules", "Deinitialises every submodule of the working copy."},
        {"get_external_files", "Tracked files of every submodule, '/'-separated and relative to the working copy."},
        {"check_versioned_file",
         "True when path is tracked (or, with include_externals, a submodule's file).\n"
         "\n"
         "external_files may hold a list from get_external_files, to spare listing them once more."},
        {"scm_url", "The configured repository URL, else the working copy's origin URL."},
        {"scm_dir", "The working path."},
    };
}

}  // namespace dvcs
