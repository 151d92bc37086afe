"""A lived-in home changes nothing the driver reads from git: output settings people keep for their
own terminal (in their git configuration or their environment), their mailmap and the host's trace
switches give the answers of a clean one, and a host that asks for another language still gets git's
English, so every error kind holds. With tracing on, checkout, update and clean still work and no log
holds the account."""
import base64
import os
import subprocess

import pytest

from src import _scmbase as base
from tests.support import gitrepos
from tests.support.gitrepos import GitRepoBuilder, git, rev_parse, write_files

# Two of the languages git is translated into (Debian's git ships their catalogues).
LANGUAGES = ["de", "fr"]


@pytest.fixture(scope="module")
def history(tmp_path_factory, git_env):
    """lived_in: a root commit, then Bob changes a.txt, renames old.txt, changes grüß.txt and adds
    a file; the working copy has a change and an unversioned file."""
    builder = GitRepoBuilder(tmp_path_factory.mktemp("settings"))
    wt = builder.worktree("lived_in")
    c = {"root": builder.commit(wt, {"a.txt": "".join("line %d\n" % i for i in range(1, 13)),
                                     "old.txt": "kept\n" * 20, "grüß.txt": "x\n"}, "root")}
    git("mv", "old.txt", "new.txt", cwd=wt)
    write_files(wt, {"a.txt": "".join("line %d\n" % i if i not in (2, 9) else "changed %d\n" % i
                                      for i in range(1, 13)),
                     "grüß.txt": "y\n", "b.txt": "b\n"})
    git("add", "-A", cwd=wt)
    env = dict(os.environ, GIT_AUTHOR_NAME="Bob Builder", GIT_AUTHOR_EMAIL="bob@example.com")
    git("commit", "-q", "-m", "change", cwd=wt, date=builder.next_date(), env=env)
    c["change"] = rev_parse(wt)
    write_files(wt, {"a.txt": "dirty\n", "loose.txt": "?\n"})
    return wt, c


def answers(driver, wt, c):
    """Every query whose output the driver reads, by name."""
    a = os.path.join(str(wt), "a.txt")
    return {
        "diff_lines": driver.diff_lines(a, c["root"], c["change"]),
        "diff_lines of a commit": driver.diff_lines(a, None, c["change"]),
        "diff": driver.diff("a.txt", c["root"], c["change"]),
        "diff_linenum": driver.diff_linenum(c["change"]),
        "blame": driver.blame("a.txt"),
        "blame with e-mail": driver.blame("a.txt", include_email=True),
        "info": driver.info(),
        "log": driver.log(),
        "log of a path": driver.log(path="new.txt"),
        "diff_summarize": driver.diff_summarize(start_revision=c["root"], end_revision=c["change"], rename=True),
        "uncommitted": driver.get_uncommit_files(unversioned=True),
        "file list": driver.get_file_list(),
        "versioned": driver.check_versioned_file("a.txt"),
    }


@pytest.fixture(scope="module")
def clean_answers(history):
    from src import _dvcsdriver
    wt, c = history
    driver = _dvcsdriver.DvcsDriver(base.ScmParmes(url="", dst=str(wt), username=None, password=None),
                                    stdout_filepath=None, stderr_filepath=None)
    return answers(driver, wt, c)


@pytest.fixture
def places(tmp_path):
    """What the settings below name: {printer} prints something else than any diff, {mailmap} renames
    Bob, {logs} is a directory for trace files."""
    printer = tmp_path / "print-junk"
    printer.write_text("#!/bin/sh\necho junk\n")
    printer.chmod(0o755)
    mailmap = tmp_path / "mailmap"
    mailmap.write_text("Someone Else <bob@example.com>\n")
    logs = tmp_path / "logs"
    logs.mkdir()
    return {"printer": str(printer), "mailmap": str(mailmap), "logs": str(logs)}


def apply_setting(name, places, home, monkeypatch):
    config, environ = USER_SETTINGS[name]
    for key, value in config.items():
        git("config", "--global", key, value.format(**places), cwd=home)
    for key, value in environ.items():
        monkeypatch.setenv(key, value.format(**places))


# The host's trace and debug switches, and the trace2 targets of a user's configuration.
TRACES = {
    "GIT_TRACE": ({}, {"GIT_TRACE": "1"}),
    "GIT_TRACE2": ({}, {"GIT_TRACE2": "1"}),
    "GIT_TRACE2_PERF": ({}, {"GIT_TRACE2_PERF": "1"}),
    "GIT_TRACE2_EVENT": ({}, {"GIT_TRACE2_EVENT": "1"}),
    "GIT_TRACE_PERFORMANCE and GIT_TRACE_SETUP": ({}, {"GIT_TRACE_PERFORMANCE": "1", "GIT_TRACE_SETUP": "1"}),
    "GIT_TRACE_PACKET and GIT_TRACE_PACKFILE": ({}, {"GIT_TRACE_PACKET": "1",
                                                     "GIT_TRACE_PACKFILE": "{logs}/pack"}),
    "GIT_TRACE_CURL unredacted": ({}, {"GIT_TRACE_CURL": "1", "GIT_TRACE_REDACT": "0"}),
    "GIT_TRACE_CURL unredacted to a file": ({}, {"GIT_TRACE_CURL": "{logs}/curl", "GIT_TRACE_REDACT": "0"}),
    "GIT_CURL_VERBOSE": ({}, {"GIT_CURL_VERBOSE": "1", "GIT_TRACE_CURL_NO_DATA": "1"}),
    "GIT_TRACE_REFS, _SHALLOW and _FSMONITOR": ({}, {"GIT_TRACE_REFS": "1", "GIT_TRACE_SHALLOW": "1",
                                                      "GIT_TRACE_FSMONITOR": "1"}),
    "trace2 targets in the configuration": ({"trace2.normalTarget": "2", "trace2.perfTarget": "2",
                                             "trace2.eventTarget": "2"}, {}),
}

# (configuration entries, environment entries); "{...}" names one of `places`.
USER_SETTINGS = {
    "color.ui always": ({"color.ui": "always"}, {}),
    "color.diff always": ({"color.diff": "always"}, {}),
    "color.branch always": ({"color.branch": "always"}, {}),
    "color.status always": ({"color.status": "always"}, {}),
    "colour auto under the host's git pager": ({"color.ui": "auto"}, {"GIT_PAGER_IN_USE": "true"}),
    "diff.external": ({"diff.external": "{printer}"}, {}),
    "GIT_EXTERNAL_DIFF": ({}, {"GIT_EXTERNAL_DIFF": "{printer}"}),
    "GIT_DIFF_OPTS": ({}, {"GIT_DIFF_OPTS": "-u0"}),
    "diff.noprefix": ({"diff.noprefix": "true"}, {}),
    "diff.mnemonicPrefix": ({"diff.mnemonicPrefix": "true"}, {}),
    "diff.algorithm and context": ({"diff.algorithm": "histogram", "diff.context": "1",
                                    "diff.indentHeuristic": "false"}, {}),
    "diff.renames off": ({"diff.renames": "false", "status.renames": "false"}, {}),
    "blame.showEmail": ({"blame.showEmail": "true"}, {}),
    "blame.coloring": ({"blame.coloring": "highlightRecent"}, {}),
    "column.ui always": ({"column.ui": "always"}, {}),
    "status.branch": ({"status.branch": "true"}, {}),
    "core.quotePath off": ({"core.quotePath": "false"}, {}),
    "log.follow": ({"log.follow": "true"}, {}),
    "core.abbrev": ({"core.abbrev": "12"}, {}),
    "mailmap.file": ({"mailmap.file": "{mailmap}"}, {}),
    "the host's own GIT_CONFIG_COUNT": ({}, {"GIT_CONFIG_COUNT": "1", "GIT_CONFIG_KEY_0": "color.ui",
                                             "GIT_CONFIG_VALUE_0": "always"}),
    "a git above the host": ({}, {"GIT_CONFIG_PARAMETERS": "'color.ui'='always' 'diff.noprefix'='true'"}),
    "all of them": ({"color.ui": "always", "diff.external": "{printer}", "diff.noprefix": "true",
                     "blame.showEmail": "true", "column.ui": "always", "status.branch": "true"},
                    {"GIT_EXTERNAL_DIFF": "{printer}"}),
    **TRACES,
}


def test_the_clean_answers_are_gits_own(clean_answers, history):
    _, c = history
    assert clean_answers["diff_lines"] == base.DiffInfo(add=[2, 9], delete=[2, 9])
    assert clean_answers["diff"].startswith("diff --git a/a.txt b/a.txt\n")
    assert "\n@@ -1,12 +1,12 @@\n" in clean_answers["diff"]
    assert [b.author for b in clean_answers["blame"][:3]] == ["Test User", "Bob Builder", "Test User"]
    assert clean_answers["blame with e-mail"][1].email == "bob@example.com"
    assert clean_answers["info"].branch == "master" and clean_answers["info"].commit_revision == c["change"]
    assert [r.revision for r in clean_answers["log of a path"]] == [c["change"]]
    assert base.DiffPath(["old.txt", "new.txt"], "rename") in clean_answers["diff_summarize"]
    assert "grüß.txt" in clean_answers["file list"]
    assert clean_answers["versioned"] is True


@pytest.mark.timeout(180)
@pytest.mark.parametrize("name", list(TRACES))
def test_tracing_breaks_no_step_and_no_log_holds_the_account(name, make_driver, git_http_server, simple_remote,
                                                             git_env, places, tmp_path, monkeypatch):
    url = git_http_server.add_repo("simple.git", simple_remote.bare)
    apply_setting(name, places, git_env.home, monkeypatch)
    wt = tmp_path / "wc"
    logs = [tmp_path / "out.log", tmp_path / "err.log"]
    driver = make_driver(url, dst=str(wt), username=git_http_server.user, password=git_http_server.password,
                         stdout_filepath=str(logs[0]), stderr_filepath=str(logs[1]))
    assert driver.check_auth() is True
    driver.checkout()
    assert rev_parse(wt) == simple_remote.head
    pusher = gitrepos.clone(gitrepos.file_url(git_http_server.root / "simple.git"), tmp_path / "pusher")
    new = gitrepos.commit_files(pusher, {"more.txt": "more\n"}, "more")
    gitrepos.push(pusher)
    driver.update()
    assert rev_parse(wt) == new and driver.info_by_local().url == url
    write_files(wt, {"junk.txt": "j", "other.txt": "o", "README.md": "changed\n"})
    driver.clean("junk.txt")
    assert not (wt / "junk.txt").exists() and (wt / "other.txt").exists()
    assert driver.check_versioned_file("more.txt") is True
    driver.clean(force_reset=True)
    assert not (wt / "other.txt").exists() and (wt / "README.md").read_text() != "changed\n"

    account = "%s:%s" % (git_http_server.user, git_http_server.password)
    secrets = [b"Authorization", git_http_server.password.encode(), base64.b64encode(account.encode())]
    written = logs + sorted((tmp_path / "logs").iterdir())
    for log in (p for p in written if p.exists()):
        assert not [s for s in secrets if s in log.read_bytes()], log


@pytest.mark.parametrize("environ", [{"GIT_TRACE": "1"}, {"GIT_TRANSFER_TRACE": "1", "GIT_CURL_VERBOSE": "1"}],
                         ids=" ".join)
def test_tracing_breaks_no_large_file_step(environ, make_driver, lfs_remote, tmp_path, monkeypatch):
    for key, value in environ.items():  # git-lfs reads these
        monkeypatch.setenv(key, value)
    wt = tmp_path / "wc"
    make_driver(lfs_remote.url, dst=str(wt)).checkout()
    assert (wt / lfs_remote.lfs_path).read_bytes() == lfs_remote.lfs_content


@pytest.mark.parametrize("name", list(USER_SETTINGS))
def test_a_users_output_settings_change_no_answer(name, history, clean_answers, make_driver, git_env, places,
                                                  monkeypatch):
    apply_setting(name, places, git_env.home, monkeypatch)
    wt, c = history
    seen = answers(make_driver(dst=str(wt)), wt, c)
    for query, answer in clean_answers.items():
        assert seen[query] == answer, query


def test_the_hosts_own_config_entries_stay_before_the_drivers(history, make_driver, recording, monkeypatch):
    monkeypatch.setenv("GIT_CONFIG_COUNT", "1")
    monkeypatch.setenv("GIT_CONFIG_KEY_0", "user.name")
    monkeypatch.setenv("GIT_CONFIG_VALUE_0", "Host")
    wt, _ = history
    make_driver(dst=str(wt)).info()
    for call in recording.calls:
        env = call.kwargs["env"]
        assert (env["GIT_CONFIG_KEY_0"], env["GIT_CONFIG_VALUE_0"]) == ("user.name", "Host")
        keys = [env["GIT_CONFIG_KEY_%d" % i] for i in range(1, int(env["GIT_CONFIG_COUNT"]))]
        assert "color.ui" in keys and "user.name" not in keys
    assert os.environ["GIT_CONFIG_COUNT"] == "1"


# -- the host's language ---------------------------------------------------------------------

def _host_language(monkeypatch, setting):
    for key, value in setting.items():
        monkeypatch.setenv(key, value)


HOST_LANGUAGES = [{"LANGUAGE": lang} for lang in LANGUAGES] + [
    {"LANGUAGE": "de", "LC_ALL": "en_US.UTF-8"},       # the frame's own English locale, outranked
    {"LANGUAGE": "fr:de", "LC_ALL": "", "LC_MESSAGES": "C.UTF-8"},
    {"LC_ALL": "de_DE.UTF-8", "LANG": "fr_FR.UTF-8"},  # locales this system does not have
]


def _ids(setting):
    return " ".join("%s=%s" % item for item in setting.items())


@pytest.mark.parametrize("setting", HOST_LANGUAGES, ids=_ids)
def test_the_hosts_language_changes_no_answer(setting, history, clean_answers, make_driver, monkeypatch, caplog):
    wt, c = history
    # The host's own git speaks that language: the setting is real.
    _host_language(monkeypatch, setting)
    if "LANGUAGE" in setting:
        said = subprocess.run(["git", "show", "0" * 40], cwd=wt, capture_output=True, text=True).stderr
        assert said and "fatal: " not in said
    seen = answers(make_driver(dst=str(wt)), wt, c)
    for query, answer in clean_answers.items():
        assert seen[query] == answer, query
    assert not [r for r in caplog.records if "locale" in r.getMessage()]


@pytest.mark.parametrize("setting", HOST_LANGUAGES[:3], ids=_ids)
def test_the_hosts_language_keeps_every_error_kind(setting, history, make_driver, git_http_server, simple_remote,
                                                   submodule_clone, monkeypatch):
    wt, _ = history
    externals = make_driver(dst=str(submodule_clone))
    in_english = externals.get_external_files()
    _host_language(monkeypatch, setting)
    driver = make_driver(dst=str(wt))
    with pytest.raises(base.ScmRevisionNotFoundError, match="^fatal: bad object"):
        driver._show_commit("0" * 40)
    with pytest.raises(base.ScmPathNotExistError, match="^fatal: path 'missing.txt' does not exist"):
        driver.cat_file("missing.txt", None)
    url = git_http_server.add_repo("simple.git", simple_remote.bare)
    wrong = make_driver(url, username=git_http_server.user, password="wr0ng")
    with pytest.raises(base.ScmAuthFailedError, match="(?m)^fatal: Authentication failed for"):
        wrong.check_auth(True)
    # git's announcement of each submodule it enters is read as text too.
    assert externals.get_external_files() == in_english and in_english


def test_gitlink_changes_show_whatever_the_users_submodule_settings(make_driver, submodule_clone, git_env):
    wt = submodule_clone
    start = rev_parse(wt)
    gitrepos.commit_files(wt / "y", {"y.txt": "moved\n"}, "y moves")
    git("add", "y", cwd=wt)
    end = gitrepos.commit_files(wt, {}, "top records y")
    gitrepos.commit_files(wt / "y", {"y.txt": "moved again\n"}, "y moves again")
    driver = make_driver(dst=str(wt))

    def answers():
        return driver.diff_summarize(start_revision=start, end_revision=end), driver.get_uncommit_files()
    empty_home = answers()
    assert empty_home == ([base.DiffPath("y", "mod")], [base.DiffPath("y", "mod")])
    git("config", "--global", "diff.ignoreSubmodules", "all", cwd=git_env.home)
    assert answers() == empty_home
