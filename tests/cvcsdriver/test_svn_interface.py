"""The Git and Subversion drivers offer one interface: the same public names with the same parameter
names in the same order wherever both have an operation."""
import re

from src import _cvcsdriver, _dvcsdriver

# Members only the Subversion driver has parameters for beyond the Git driver's.
SVN_EXTRA_TRAILING = {"checkout": ["retry_times"], "update": ["retry_times"]}

# The Subversion member of every public name of the driver interface (properties included).
SVN_INTERFACE = {
    "checkout", "update", "cleanup", "info", "info_by_remote", "info_by_local", "info_by_path", "check_auth",
    "check_auth_with_cache", "can_reuse_by", "scm_url", "scm_dir", "latest_revision", "start_revision", "log",
    "revision_range", "check_merged_revision", "list_revisions", "revision_lt", "get_revision_time",
    "diff_lines", "diff", "diff_summarize", "blame", "remove", "is_source_dir", "clean", "get_uncommit_files",
    "get_external_files", "check_versioned_file", "get_file_list", "ls_tree", "get_file", "cat_file",
}


def parameters(cls, name):
    """(name, has default) of each parameter after self, from the function itself or its signature line."""
    member = getattr(cls, name)
    code = getattr(member, "__code__", None)
    if code is not None:  # a Python function (a host base-class member)
        names = code.co_varnames[1:code.co_argcount]
        defaults = len(member.__defaults__ or ())
        return [(n, i >= len(names) - defaults) for i, n in enumerate(names)]
    head = member.__doc__.splitlines()[0]
    inside = head[head.index("(") + 1:head.rindex(")")]
    params = []
    for part in re.split(r",\s*(?=\w+:)", inside)[1:]:
        params.append((part.split(":")[0].strip(), "=" in part))
    return params


def public(cls):
    return {n for n in dir(cls) if not n.startswith("_")}


def test_subversion_driver_offers_the_whole_interface():
    assert SVN_INTERFACE <= public(_cvcsdriver.CvcsDriver)
    for name in ("scm_url", "scm_dir", "latest_revision", "start_revision"):
        assert isinstance(getattr(_cvcsdriver.CvcsDriver, name), property)


def test_shared_names_take_the_same_parameters():
    git, svn = _dvcsdriver.DvcsDriver, _cvcsdriver.CvcsDriver
    shared = sorted(public(git) & public(svn))
    assert len(shared) > 30
    mismatched = {}
    for name in shared:
        if isinstance(getattr(git, name), property) or isinstance(getattr(svn, name), property):
            assert isinstance(getattr(git, name), property) and isinstance(getattr(svn, name), property), name
            continue
        git_names = [n for n, _ in parameters(git, name)] + SVN_EXTRA_TRAILING.get(name, [])
        svn_names = [n for n, _ in parameters(svn, name)]
        if git_names != svn_names:
            mismatched[name] = (git_names, svn_names)
    assert mismatched == {}


def test_defaults_where_the_drivers_differ():
    svn = dict(parameters(_cvcsdriver.CvcsDriver, "diff"))
    assert svn["start_revision"] and svn["end_revision"]
    assert dict(parameters(_dvcsdriver.DvcsDriver, "diff"))["start_revision"] is False
    assert dict(parameters(_cvcsdriver.CvcsDriver, "list_revisions"))["branch"] is True
    assert dict(parameters(_dvcsdriver.DvcsDriver, "list_revisions"))["branch"] is False
    assert "interval: object = 1800" in _cvcsdriver.CvcsDriver.blame.__doc__.splitlines()[0]
