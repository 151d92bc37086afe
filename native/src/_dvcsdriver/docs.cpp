// The one-line docstrings help(DvcsDriver) shows under each public method's signature.
#include "driver.hpp"

namespace dvcs {

std::map<std::string, const char*> method_docs() {
    return {
        {"__init__", "Driver for one repository URL ('<url>#<branch>') and one working copy (parmes.dst)."},
        {"checkout", "Clones the repository into the working path and checks out revision (default: the branch head)."},
        {"update", "Resets, pulls and checks out revision in the existing working copy; returns git's pull lines."},
        {"reset", "Resets the working copy (and, when asked, every submodule) to revision at the given level."},
        {"reset_all_submodules", "Resets every submodule of the working copy, recursively, at the given level."},
        {"info", "Repository info of the working copy, or of the configured remote branch when remote is true."},
        {"info_by_local", "Info of the working copy: origin URL, HEAD commit, its time and author, current branch."},
        {"info_by_remote", "Info of the configured branch on the remote: URL, head commit and branch name."},
        {"ls_tree", "Entries ({'path', 'type', 'revision'}) of the tree of revision below path."},
        {"find_submodule_infos", "All submodules of the working copy, nested ones included, by root-relative path."},
        {"get_submodule_infos", "All submodules of the working copy as SubmoduleInfo records."},
        {"check_auth", "True when the server accepts the configured credentials or SSH key."},
        {"check_auth_with_cache", "True when git gets in with what it already has, without the configured credentials."},
        {"set_credential_cache", "Points the user's global credential helper at git's cache for timeout seconds."},
        {"set_credential_store", "Points the user's global credential helper at git's store in store_file."},
        {"unset_credential_helper", "Removes the user's global credential helper entry."},
        {"get_revision_time", "Commit time of revision, in seconds since the epoch (float)."},
        {"get_merge_revision", "Best common ancestor of parent_branch and source_branch (default HEAD), or None."},
        {"get_branch_first_revision", "Oldest commit in source_revision..target_revision, or None for an empty range."},
        {"get_parent_revision", "First parent of revision (default HEAD), or None for a root commit."},
        {"list_revisions", "Commit ids reachable from branch, newest first (first parents only when asked)."},
        {"check_merged_revision", "False when revision occurs on HEAD's first-parent history, else True."},
        {"check_branch_at_detach_state", "True when the working copy's HEAD is detached."},
        {"revision_range", "Commit ids from start_revision to end_revision (default HEAD), newest first."},
        {"log", "LogInfo records of revision_range(...) with the same arguments, in the same order."},
        {"revision_sort", "The revisions ordered by commit time, oldest first (newest first with reverse)."},
        {"revision_lt", "True when start_revision was committed before end_revision."},
        {"diff", "Unified diff of path between two revisions, as text."},
        {"diff_lines", "Added and deleted line numbers of path between two revisions (DiffInfo)."},
        {"diff_linenum", "Added and deleted line counts per file of one commit (DiffNumInfo records)."},
        {"diff_summarize", "Changed paths between two revisions as DiffPath records, submodules optionally included."},
        {"diff_summarize_in_working_path", "Changed paths between two revisions inside one directory of the working copy."},
        {"get_submodule_revisions", "Commit each submodule records at revision, by submodule path."},
        {"blame", "Last change of every line of path at revision, as BlameInfo records."},
        {"get_uncommit_files", "Uncommitted changes of the working copy as DiffPath records."},
        {"get_file_list", "Tracked files of the working copy (submodules' files too with include_externals)."},
        {"get_file", "Writes path as revision stores it to the file to_path."},
        {"cat_file", "Content of path as revision stores it, as text."},
        {"remove", "Deletes the working copy."},
        {"is_source_dir", "True when the working path is inside a git work tree."},
        {"clean", "Removes every untracked file of the working copy, ignored ones too (after a reset with force_reset)."},
        {"cleanup", "Deletes the index lock file an interrupted git run left behind."},
        {"clean_submodules", "Deinitialises every submodule of the working copy."},
        {"get_external_files", "Tracked files of every submodule, '/'-separated and relative to the working copy."},
        {"check_versioned_file", "True when path is tracked (or, with include_externals, a submodule's file)."},
        {"scm_url", "The configured repository URL, else the working copy's origin URL."},
        {"scm_dir", "The working path."},
    };
}

}  // namespace dvcs
