"""Clone, checkout and update against real repositories: local, HTTP with Basic auth and SSH."""
import os
import shlex
import shutil
from urllib.parse import quote

import pytest

from src import _dvcsdriver, subprocc
from src._scmbase import ScmAuthFailedError, ScmCommandError, ScmNotFoundOrNoPermError
from tests.dvcsdriver import relative_submodules
from tests.support import gitrepos
from tests.support.gitrepos import git, rev_parse
from tests.support.replay import RecordingRunner, Reply
from tests.support.sshd_server import GitSshd, sshd_missing_reason


class Recorder(RecordingRunner):
    """The real runner, recording every call; `before_run(call)` sees each one before it starts."""

    def __init__(self, before_run=None):
        super().__init__(subprocc.SubProcController)
        self.before_run = before_run

    def __call__(self, cmd, **kwargs):
        run = super().__call__(cmd, **kwargs)
        if self.before_run is not None:
            self.before_run(self.calls[-1])
        return run

    def verbs(self):
        """The git sub-command of each run ("clone", "checkout", "submodule update", ...)."""
        out = []
        for call in self.calls:
            words = [w for w in call.cmd[1:] if not w.startswith("-") and w != "2>&1"]
            out.append(" ".join(words[:2]) if words[0] in ("submodule", "lfs", "remote") else words[0])
        return out


@pytest.fixture
def recorder(monkeypatch):
    runner = Recorder()
    monkeypatch.setattr(_dvcsdriver, "SubProcController", runner)
    return runner


def origin_of(wt):
    return git("config", "remote.origin.url", cwd=wt)


# -- checkout --------------------------------------------------------------------------------------

def test_checkout_clones_checks_out_and_returns_the_clone_lines(make_driver, simple_remote, tmp_path, recorder):
    wt = tmp_path / "wc"
    seen = []
    driver = make_driver(simple_remote.url, dst=str(wt))
    lines = driver.checkout(callback=seen.append)

    assert rev_parse(wt) == simple_remote.head and origin_of(wt) == simple_remote.url
    assert any(line.startswith("Cloning into") for line in lines) and seen == lines
    assert recorder.lines[0] == 'git clone -v --progress --branch "master" -- "%s" "%s" 2>&1' % (
        simple_remote.url, wt)
    assert recorder.lines[1] == 'git --git-dir="%s" --work-tree="%s" checkout -f HEAD 2>&1' % (wt / ".git", wt)
    assert recorder.verbs() == ["clone", "checkout", "submodule init", "config", "ls-tree", "remote set-url"]
    clone = recorder.calls[0].kwargs
    assert clone["env"]["LC_ALL"] == "en_US.UTF-8" and clone["env"]["GIT_TERMINAL_PROMPT"] == "0"
    assert clone["stdout_line_timeout"] is None and clone["universal_newlines"] is False
    assert recorder.calls[-1].kwargs["stdout_line_timeout"] == 180


@pytest.mark.parametrize("suffix, revision, expected", [
    ("#dev-old", None, "dev_old"),
    ("", "dev", "second"),        # an annotated tag
    ("", "", "third"),            # empty means HEAD
    ("#dev-old", "v1.0", "root"),
])
def test_checkout_branch_and_revision(make_driver, simple_remote, tmp_path, suffix, revision, expected):
    wt = tmp_path / "wc"
    make_driver(simple_remote.url + suffix, dst=str(wt)).checkout(revision)
    assert rev_parse(wt) == simple_remote.commits[expected]
    assert origin_of(wt) == simple_remote.url


# -- the clone, pull and checkout runs: what reaches the caller ------------------------------------

OUTPUT = ["Cloning into 'wc'...", "", "fatal: remote error: Git repository not found", "done."]


@pytest.mark.parametrize("method, with_callback", [("_clone", True), ("_clone", False), ("_update", True),
                                                   ("_update", False), ("_base_checkout", False)])
def test_every_line_reaches_the_callback_and_flagged_lines_raise_after_the_run(make_driver, replay, tmp_path,
                                                                                method, with_callback):
    runner = replay(Reply(stdout=OUTPUT), Reply(stdout=OUTPUT[:2]))
    driver = make_driver("https://h/x.git", dst=str(tmp_path))
    seen = []
    kwargs = {"callback": seen.append if with_callback else None} if method != "_base_checkout" else {}
    with pytest.raises(ScmNotFoundOrNoPermError, match="^fatal: remote error: Git repository not found$"):
        getattr(driver, method)(**kwargs)
    # Flagged and empty lines alike reach the callback, in order; the run went on to its end.
    assert seen == (OUTPUT if with_callback else [])
    assert getattr(driver, method)(**kwargs) == OUTPUT[:2]
    assert len(runner.calls) == 2


def test_failed_clone_and_clone_over_an_existing_copy(make_driver, simple_remote, tmp_path, recorder):
    with pytest.raises(ScmCommandError, match="does not (exist|appear to be a git repository)"):
        make_driver(gitrepos.file_url(tmp_path / "nope.git"), dst=str(tmp_path / "wc")).checkout()
    assert not (tmp_path / "wc").exists() and recorder.verbs() == ["clone"]

    existing = gitrepos.clone(simple_remote.url, tmp_path / "existing")
    git("remote", "set-url", "origin", "file:///elsewhere.git", cwd=existing)
    with pytest.raises(ScmCommandError, match="already exists and is not an empty directory"):
        make_driver(simple_remote.url, dst=str(existing)).checkout()
    assert origin_of(existing) == simple_remote.url


def test_checkout_with_nested_submodules(make_driver, submodule_remote, tmp_path):
    wt = tmp_path / "wc"
    driver = make_driver(submodule_remote.url, dst=str(wt))
    driver.checkout()
    assert (wt / "y" / "x" / "x.txt").read_text() == "x\n"
    assert list(driver._submodule_infos) == ["y", os.path.join("y", "x")]
    assert git("config", "submodule.y.url", cwd=wt) == submodule_remote.y.url

    make_driver(submodule_remote.url, dst=str(tmp_path / "flat")).checkout(enable_submodules=False)
    assert not os.listdir(tmp_path / "flat" / "y")


@pytest.mark.parametrize("enable_lfs, pulled, skip_smudge", [(True, True, None), (False, False, "1"), (0, False, None)])
def test_checkout_large_files(make_driver, lfs_remote, tmp_path, recorder, enable_lfs, pulled, skip_smudge):
    wt = tmp_path / "wc"
    seen = []
    make_driver(lfs_remote.url, dst=str(wt)).checkout(callback=seen.append, enable_lfs=enable_lfs)
    content = (wt / lfs_remote.lfs_path).read_bytes()
    if skip_smudge:
        assert content.startswith(b"version https://git-lfs")
    else:
        assert content == lfs_remote.lfs_content
    assert ("lfs pull" in recorder.verbs()) is pulled
    assert recorder.calls[0].kwargs["env"].get("GIT_LFS_SKIP_SMUDGE") == skip_smudge
    assert "GIT_LFS_SKIP_SMUDGE" not in os.environ


# -- update ----------------------------------------------------------------------------------------

@pytest.fixture
def own_remote(simple_remote, tmp_path):
    """A writable copy of the simple remote and a clone to push new commits from."""
    bare = gitrepos.copy_bare(simple_remote.bare, tmp_path / "remote.git")
    pusher = gitrepos.clone(gitrepos.file_url(bare), tmp_path / "pusher")
    return gitrepos.file_url(bare), pusher


def test_update_pulls_resets_and_returns_the_pull_lines(make_driver, own_remote, tmp_path, recorder):
    url, pusher = own_remote
    wt = tmp_path / "wc"
    driver = make_driver(url, dst=str(wt))
    driver.checkout()
    new = gitrepos.commit_files(pusher, {"new.txt": "new\n"}, "new work")
    gitrepos.push(pusher)
    (wt / "README.md").write_text("local change\n")
    del recorder.calls[:]

    seen = []
    lines = driver.update(callback=seen.append)
    assert rev_parse(wt) == new and (wt / "new.txt").is_file()
    assert (wt / "README.md").read_text() != "local change\n"
    assert lines == seen and any("master" in line for line in lines)
    assert recorder.verbs() == ["reset", "submodule foreach", "pull", "checkout", "submodule init", "config",
                                "ls-tree", "remote set-url"]
    pull = recorder.calls[2]
    assert pull.line == 'git --git-dir="%s" --work-tree="%s" pull -v origin 2>&1' % (wt / ".git", wt)
    assert pull.kwargs["cwd"] == str(wt) and pull.kwargs["stdout_line_timeout"] is None


def test_update_with_every_step_switched_off(make_driver, own_remote, tmp_path, recorder):
    url, _ = own_remote
    wt = gitrepos.clone(url, tmp_path / "wc")
    make_driver(url, dst=str(wt)).update(enable_submodules=False, enable_lfs=False, enable_reset=False,
                                         enable_checkout=False)
    assert recorder.verbs() == ["pull", "remote set-url"]
    assert "GIT_LFS_SKIP_SMUDGE" not in os.environ  # the pull's own environment only


def test_update_on_a_detached_head(make_driver, simple_remote, tmp_path):
    wt = tmp_path / "wc"
    driver = make_driver(simple_remote.url, dst=str(wt))
    driver.checkout(simple_remote.commits["second"])
    with pytest.raises(ScmCommandError, match=r"^You are not currently on a branch\.") as info:
        driver.update()
    assert type(info.value) is ScmCommandError
    with pytest.raises(ScmCommandError, match="not currently on a branch"):
        driver.update(simple_remote.head, enable_checkout=False)
    driver.update(simple_remote.head)  # the checkout moves HEAD: nothing to report
    assert rev_parse(wt) == simple_remote.head


def test_update_of_a_branch_without_upstream_is_not_an_update(make_driver, simple_remote, clone):
    wt = clone
    git("checkout", "-q", "-b", "local", cwd=wt)
    with pytest.raises(ScmCommandError, match="^You asked to pull from the remote 'origin'"):
        make_driver(simple_remote.url, dst=str(wt)).update()


def test_update_without_origin_reports_gits_error(make_driver, simple_remote, clone, recorder):
    wt = clone
    git("config", "--unset", "remote.origin.url", cwd=wt)
    with pytest.raises(ScmCommandError, match="'origin' does not appear to be a git repository"):
        make_driver(simple_remote.url, dst=str(wt), username="u", password="p").update()
    assert origin_of(wt) == simple_remote.url  # put back all the same
    # With no origin URL to take user information out of, nothing is set before the pull.
    pull = next(i for i, line in enumerate(recorder.lines) if " pull " in line)
    assert not any("set-url" in line for line in recorder.lines[:pull])


# -- credentials over HTTP -------------------------------------------------------------------------

@pytest.mark.timeout(180)
def test_http_checkout_and_update_keep_the_password_out_of_the_working_copy(
        make_driver, git_http_server, relative_nested, tmp_path, monkeypatch):
    url = relative_submodules.serve(git_http_server, relative_nested)
    password = git_http_server.password
    wt = tmp_path / "wc"
    leaks = []

    def inspect(call):
        assert password not in call.line and quote(password, safe="") not in call.line
        if wt.exists():
            leaks.extend(relative_submodules.files_containing(wt, password))
            leaks.extend(relative_submodules.files_containing(wt, quote(password, safe="")))

    monkeypatch.setattr(_dvcsdriver, "SubProcController", Recorder(inspect))
    driver = make_driver(url, dst=str(wt), username=git_http_server.user, password=password)
    driver.checkout()
    assert (wt / "y" / "x" / "x.txt").is_file() and origin_of(wt) == url
    helper = "credential.http://127.0.0.1:%d.helper" % git_http_server.port
    credentialed = {next(w for w in c.cmd[5:] if not w.startswith("-"))  # after "git -c <reset> -c <helper>"
                    for c in _dvcsdriver.SubProcController.calls if helper in c.line}
    assert credentialed == {"clone", "checkout", "submodule"}  # submodule update and sync

    pusher = gitrepos.clone(git_http_server.auth_url_for("top.git"), tmp_path / "pusher")
    new = gitrepos.commit_files(pusher, {"more.txt": "more\n"}, "more")
    gitrepos.push(pusher)
    git_http_server.seen_auth.clear()
    driver.update()
    assert rev_parse(wt) == new and origin_of(wt) == url
    leaks.extend(relative_submodules.files_containing(wt, password))
    assert leaks == []
    assert set(git_http_server.seen_auth) == {"git-user:s3cr:t@pw"}


@pytest.mark.timeout(180)
def test_http_password_written_into_the_url_is_kept_out_like_the_password_field(
        make_driver, dvcs, git_http_server, relative_nested, tmp_path, monkeypatch, caplog):
    url = relative_submodules.serve(git_http_server, relative_nested)
    secret_url = git_http_server.auth_url_for("top.git")  # http://git-user:s3cr%3At%40pw@...
    user_url = url.replace("http://", "http://git-user@")
    secrets = [git_http_server.password, quote(git_http_server.password, safe="")]
    wt = tmp_path / "wc"
    leaks = []

    def inspect(call):
        leaks.extend(s for s in secrets if s in call.line)
        if wt.exists():
            for secret in secrets:
                leaks.extend(relative_submodules.files_containing(wt, secret))

    monkeypatch.setattr(_dvcsdriver, "SubProcController", Recorder(inspect))
    caplog.set_level("DEBUG", logger="dvcsdriver")
    driver = make_driver(secret_url, dst=str(wt))
    driver.checkout()
    assert (wt / "y" / "x" / "x.txt").is_file() and origin_of(wt) == user_url
    assert driver.info(remote=True).url == user_url and driver.info().url == user_url
    assert driver.check_auth() is True

    pusher = gitrepos.clone(secret_url, tmp_path / "pusher")
    new = gitrepos.commit_files(pusher, {"more.txt": "more\n"}, "more")
    gitrepos.push(pusher)
    again = make_driver(secret_url + "#master", dst=str(wt))
    assert again.can_reuse_by(secret_url + "#master")
    again.update()
    assert rev_parse(wt) == new and origin_of(wt) == user_url
    for secret in secrets:
        leaks.extend(relative_submodules.files_containing(wt, secret))
    assert leaks == []

    dvcs.INTERNAL_GIT_HOST = "127.0.0.1:%d" % git_http_server.port
    wrong = make_driver(git_http_server.auth_url_for("top.git", password="wr@ng:pw"), dst=str(tmp_path / "wc2"))
    with pytest.raises(ScmAuthFailedError) as info:
        wrong.checkout()
    assert git_http_server.seen_auth[-1] == "git-user:wr@ng:pw"
    shown = [str(info.value), caplog.text]
    assert not [t for t in shown for s in secrets + ["wr@ng:pw", "wr%40ng%3Apw"] if s in t]


@pytest.mark.timeout(120)
def test_raw_hash_and_question_mark_in_the_url_password_stay_the_passwords(
        make_driver, dvcs, git_http_server, simple_remote, tmp_path, monkeypatch, caplog):
    password = "Tr0ub4dor#3xyz?Secret"
    git_http_server.password = password
    url = git_http_server.add_repo("simple.git", simple_remote.bare)
    raw = url.replace("http://", "http://git-user:%s@" % password)
    user_url = url.replace("http://", "http://git-user@")
    secrets = [password, "3xyz", quote(password, safe="")]
    recorder = Recorder()
    monkeypatch.setattr(_dvcsdriver, "SubProcController", recorder)
    caplog.set_level("DEBUG", logger="dvcsdriver")
    wt = tmp_path / "wc"
    driver = make_driver(raw + "#master", dst=str(wt))
    assert (driver._branch, driver.scm_url, driver.parmes_dict["url"]) == ("master", user_url, user_url)
    driver.checkout()
    assert rev_parse(wt) == simple_remote.head and origin_of(wt) == user_url
    assert driver.check_auth() is True and driver.info(remote=True).url == user_url
    assert set(git_http_server.seen_auth) - {"git-user:"} == {"git-user:" + password}  # git may try without first

    git_http_server.password = "other"
    dvcs.INTERNAL_GIT_HOST = "127.0.0.1:%d" % git_http_server.port
    with pytest.raises(ScmAuthFailedError) as info:
        make_driver(raw, dst=str(tmp_path / "wc2")).checkout()
    shown = [c.line for c in recorder.calls] + [str(info.value), caplog.text, (wt / ".git" / "config").read_text()]
    assert not [t for t in shown for s in secrets if s in t]


@pytest.mark.timeout(60)
@pytest.mark.parametrize("password", ["wrong-pw", None])
def test_http_checkout_without_the_right_password_fails_fast(make_driver, dvcs, git_http_server, simple_remote,
                                                            tmp_path, monkeypatch, recorder, password):
    url = git_http_server.add_repo("simple.git", simple_remote.bare)
    monkeypatch.delenv("GIT_TERMINAL_PROMPT", raising=False)
    dvcs.INTERNAL_GIT_HOST = "127.0.0.1:%d" % git_http_server.port
    driver = make_driver(url, dst=str(tmp_path / "wc"), username="git-user" if password else None, password=password)
    with pytest.raises(ScmAuthFailedError) as info:
        driver.checkout()
    assert "wrong-pw" not in str(info.value) and "git-user:" not in str(info.value)
    assert recorder.calls[0].kwargs["env"]["GIT_TERMINAL_PROMPT"] == "0"
    if password:
        assert git_http_server.seen_auth[-1] == "git-user:wrong-pw"


@pytest.mark.timeout(120)
def test_http_with_a_password_and_a_key_stays_http(make_driver, git_http_server, simple_remote, tmp_path, recorder):
    # The password wins over the key: no ssh set-up is made, and the address stays the one that works.
    url = git_http_server.add_repo("simple.git", simple_remote.bare)
    key = tmp_path / "id_unused"
    key.write_text("never read\n")
    wt = tmp_path / "wc"
    driver = make_driver(url, dst=str(wt), username=git_http_server.user, password=git_http_server.password,
                         ssh_file=str(key), port=2222)
    assert driver.parmes_dict["url"] == url and driver._git_ssh_var == {}
    assert driver.check_auth(True) is True
    driver.checkout()
    assert rev_parse(wt) == simple_remote.head and origin_of(wt) == url
    pusher = gitrepos.clone(gitrepos.file_url(git_http_server.root / "simple.git"), tmp_path / "pusher")
    new = gitrepos.commit_files(pusher, {"more.txt": "more\n"}, "more")
    gitrepos.push(pusher)
    driver.update()
    assert rev_parse(wt) == new and origin_of(wt) == url
    assert set(git_http_server.seen_auth) == {"git-user:s3cr:t@pw"}
    assert not any("GIT_SSH" in (c.kwargs.get("env") or {}) for c in recorder.calls)


# -- SSH -------------------------------------------------------------------------------------------

@pytest.mark.timeout(120)
def test_ssh_checkout_through_the_wrapper_script(make_driver, git_sshd, simple_remote, tmp_path, recorder):
    url = git_sshd.scp_url_for(simple_remote.bare)
    wt = tmp_path / "wc"
    driver = make_driver(url, dst=str(wt), ssh_file=str(git_sshd.key_path), port=git_sshd.port)
    driver.checkout()
    assert rev_parse(wt) == simple_remote.head and origin_of(wt) == url
    script = recorder.calls[0].kwargs["env"]["GIT_SSH"]
    assert os.path.basename(script) == "cmd_ssh_script"
    assert "-oPort=%d" % git_sshd.port in open(script).read()


@pytest.fixture
def git_account_sshd(git_http_server, tmp_path, monkeypatch):
    """An sshd serving the http server's repositories to git@ URLs, as hosting servers do: the key's
    forced command starts in the repositories' directory, so "git@127.0.0.1:top.git" is the http
    server's top.git. Its "git" account is this user's own: an ssh shim first on PATH says so, and
    keeps the host key of this short-lived server out of the session's known hosts."""
    if sshd_missing_reason():
        pytest.skip(sshd_missing_reason())
    server = GitSshd(tmp_path / "sshd").start()
    try:
        key = (server.key_path.parent / (server.key_path.name + ".pub")).read_text().strip()
        forced = "cd %s && exec sh -c \\\"$SSH_ORIGINAL_COMMAND\\\"" % shlex.quote(str(git_http_server.root))
        server.authorized_keys.write_text('command="%s" %s\n' % (forced, key))
        shim = tmp_path / "bin" / "ssh"
        shim.parent.mkdir()
        next_ssh = shutil.which("ssh")
        shim.write_text('#!/bin/sh\n'
                        'for a; do shift; case $a in git@*) a="%s@${a#git@}";; esac; set -- "$@" "$a"; done\n'
                        'exec %s -o UserKnownHostsFile=%s "$@"\n'
                        % (server.user, shlex.quote(next_ssh), shlex.quote(str(server.known_hosts))))
        shim.chmod(0o755)
        monkeypatch.setenv("PATH", "%s:%s" % (shim.parent, os.environ["PATH"]))
        yield server
    finally:
        server.stop()


@pytest.mark.timeout(180)
def test_key_checkout_of_a_submodule_named_by_an_http_address_with_a_port(make_driver, git_http_server,
                                                                          git_account_sshd, git_repo_builder,
                                                                          tmp_path):
    # The submodule's http address names the http server's port; with a key, the driver reaches the
    # same repositories over ssh instead, on the driver's port.
    git_http_server.user = None
    top_url, ext_url, ext_head = git_repo_builder.served_superproject(git_http_server, "port-ext.git",
                                                                      git_http_server, "port-top.git")
    assert ":%d/" % git_http_server.port in ext_url

    plain = gitrepos.clone(top_url, tmp_path / "plain", "--recurse-submodules")
    assert rev_parse(plain / "ext") == ext_head
    git_http_server.requests.clear()

    wt = tmp_path / "wc"
    driver = make_driver(top_url, dst=str(wt), ssh_file=str(git_account_sshd.key_path), port=git_account_sshd.port)
    assert driver.parmes_dict["url"] == "git@127.0.0.1:port-top.git"
    driver.checkout()
    assert rev_parse(wt / "ext") == rev_parse(plain / "ext") and rev_parse(wt) == rev_parse(plain)
    driver.update()
    assert rev_parse(wt / "ext") == ext_head
    # Everything came over ssh; the listed http address is what the configuration holds again.
    assert git_http_server.requests == []
    assert git("config", "submodule.ext.url", cwd=wt).strip() == ext_url


def test_the_callers_error_wins_over_a_failing_put_back(make_driver, simple_remote, tmp_path, caplog):
    def callback(line):
        raise ZeroDivisionError("from the caller")

    with pytest.raises(ZeroDivisionError, match="from the caller") as raised:
        make_driver(simple_remote.url, dst=str(tmp_path / "wc")).checkout(callback=callback)
    # Whatever the put-back met is logged and kept on the caller's error, never raised in its place.
    # (Here the origin put-back finds no repository in the half-made clone.)
    failed = getattr(raised.value, "__put_back_error__", None)
    assert failed is None or ("put-back failed" in caplog.text and str(failed) in caplog.text)
