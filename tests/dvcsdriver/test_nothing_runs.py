"""Refused before anything runs: an option-like revision, branch or URL, or a driver without its
working copy. One table over the methods; the runner must not be called at all."""
import pytest

from src._scmbase import ScmCommandError, ScmPathNotExistError, ScmRevisionNotFoundError

URL = "https://host/r.git"
BAD_URL = "--upload-pack=touch x"

# (method call, configured URL) -> the text of ScmRevisionNotFoundError("invalid revision: %s")
OPTION_LIKE_REVISIONS = [
    ("checkout('--orphan')", lambda d, t: d.checkout("--orphan"), URL, "--orphan"),
    ("checkout() of branch -b", lambda d, t: d.checkout(), URL + "#-b", "-b"),
    ("update('--orphan')", lambda d, t: d.update("--orphan"), URL, "--orphan"),
    ("blame", lambda d, t: d.blame("f", revision="--output=x"), URL, "--output=x"),
    ("_show_commit", lambda d, t: d._show_commit("--output=/tmp/x"), URL, "--output=/tmp/x"),
    ("diff start", lambda d, t: d.diff("f", "--output=/tmp/x", "HEAD"), URL, "--output=/tmp/x"),
    ("diff end", lambda d, t: d.diff("f", "HEAD", "--output=/tmp/x"), URL, "--output=/tmp/x"),
    ("diff_lines", lambda d, t: d.diff_lines("f", None, "--output=/tmp/x"), URL, "--output=/tmp/x"),
    ("diff_linenum", lambda d, t: d.diff_linenum("--output=/tmp/x"), URL, "--output=/tmp/x"),
    ("cat_file", lambda d, t: d.cat_file("a.txt", "--output=/tmp/x"), URL, "--output=/tmp/x"),
    ("get_file", lambda d, t: d.get_file("a.txt", "-p", str(t / "o")), URL, "-p"),
    ("get_file externals", lambda d, t: d.get_file("a.txt", "-p", str(t / "o"), include_externals=True), URL, "-p"),
    ("reset", lambda d, t: d.reset("hard", "--hard"), URL, "--hard"),
    ("get_merge_revision parent", lambda d, t: d.get_merge_revision("-x", "master"), URL, "-x"),
    ("get_merge_revision source", lambda d, t: d.get_merge_revision("master", "--output=/tmp/x"), URL,
     "--output=/tmp/x"),
    ("get_branch_first_revision source", lambda d, t: d.get_branch_first_revision("-x", "master"), URL, "-x"),
    ("get_branch_first_revision target", lambda d, t: d.get_branch_first_revision("master", "-x"), URL, "-x"),
    ("get_parent_revision", lambda d, t: d.get_parent_revision("--output=/tmp/x"), URL, "--output=/tmp/x"),
    ("list_revisions", lambda d, t: d.list_revisions("--all"), URL, "--all"),
    ("ls_tree", lambda d, t: d.ls_tree(revision="--output=x"), URL, "--output=x"),
    ("diff_summarize", lambda d, t: d.diff_summarize(start_revision="--output=/tmp/x", end_revision="HEAD"), URL,
     "--output=/tmp/x"),
    ("get_submodule_revisions", lambda d, t: d.get_submodule_revisions("--output=/tmp/x"), URL, "--output=/tmp/x"),
    ("revision_range end", lambda d, t: d.revision_range(end_revision="-n1"), URL, "-n1"),
    ("log end", lambda d, t: d.log(end_revision="-n1"), URL, "-n1"),
    ("log start", lambda d, t: d.log(start_revision="--all"), URL, "--all"),
]

# -> ScmCommandError("invalid url: %s")
OPTION_LIKE_URLS = [
    ("checkout", lambda d, t: d.checkout(), BAD_URL),
    ("update", lambda d, t: d.update(), BAD_URL),
    ("info_by_remote", lambda d, t: d.info_by_remote(), BAD_URL),
    ("check_auth", lambda d, t: d.check_auth(True), BAD_URL),
    ("_set_scm_url", lambda d, t: d._set_scm_url("--push"), URL),
]

# -> ScmPathNotExistError, for each working copy that is not there: none configured, or a missing
# directory (where the method needs one to exist).
WITHOUT_WORKING_COPY = [
    ("checkout", lambda d: d.checkout(), [None]),
    ("update", lambda d: d.update(), [None, "missing"]),
    ("blame", lambda d: d.blame("f"), [None, "missing"]),
    ("_show_commit", lambda d: d._show_commit("HEAD"), [None, "missing"]),
    ("_current_revision", lambda d: d._current_revision(), [None, "missing"]),
    ("_first_revision", lambda d: d._first_revision(), [None, "missing"]),
    ("info_by_local", lambda d: d.info_by_local(), [None, "missing"]),
    ("info", lambda d: d.info(), [None, "missing"]),
    ("latest_revision", lambda d: d.latest_revision, [None, "missing"]),
    ("start_revision", lambda d: d.start_revision, [None, "missing"]),
    ("_check_git_lfs_exist", lambda d: d._check_git_lfs_exist(), [None, "missing"]),
    ("_lfs_pull", lambda d: d._lfs_pull(), [None, "missing"]),
    ("_get_scm_url", lambda d: d._get_scm_url(), [None, "", "missing"]),
    ("_set_scm_url", lambda d: d._set_scm_url("u"), [None, "", "missing"]),
    ("_current_branch", lambda d: d._current_branch(), [None, "", "missing"]),
    ("reset", lambda d: d.reset(), [None, "missing"]),
    ("reset_all_submodules", lambda d: d.reset_all_submodules(), [None, "missing"]),
    ("check_branch_at_detach_state", lambda d: d.check_branch_at_detach_state(), [None, "missing"]),
    ("ls_tree", lambda d: d.ls_tree(), [None]),
    ("is_source_dir", lambda d: d.is_source_dir(), [None, "missing"]),
]


@pytest.mark.parametrize("call, url, text", [row[1:] for row in OPTION_LIKE_REVISIONS],
                         ids=[row[0] for row in OPTION_LIKE_REVISIONS])
def test_option_like_revision(make_driver, replay, tmp_path, call, url, text):
    runner = replay()
    with pytest.raises(ScmRevisionNotFoundError) as raised:
        call(make_driver(url, dst=str(tmp_path)), tmp_path)
    assert str(raised.value) == "invalid revision: " + text
    assert runner.calls == []


@pytest.mark.parametrize("call, url", [row[1:] for row in OPTION_LIKE_URLS], ids=[row[0] for row in OPTION_LIKE_URLS])
def test_option_like_url(make_driver, replay, tmp_path, call, url):
    runner = replay()
    with pytest.raises(ScmCommandError) as raised:
        call(make_driver(url, dst=str(tmp_path)), tmp_path)
    assert type(raised.value) is ScmCommandError
    assert str(raised.value) in ("invalid url: " + BAD_URL, "invalid url: --push")
    assert runner.calls == []


@pytest.mark.parametrize("call, dst", [(row[1], dst) for row in WITHOUT_WORKING_COPY for dst in row[2]],
                         ids=["%s-%s" % (row[0], dst) for row in WITHOUT_WORKING_COPY for dst in row[2]])
def test_without_a_working_copy(make_driver, replay, tmp_path, call, dst):
    runner = replay()
    driver = make_driver(URL, dst=str(tmp_path / dst) if dst else dst)
    with pytest.raises(ScmPathNotExistError):
        call(driver)
    assert runner.calls == []
