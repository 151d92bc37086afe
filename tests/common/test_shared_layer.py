"""The shared layer on its own: quoting and option guards by token kind, the account scrub, the
callback bridge's exception policy, the run options and the first-error-wins put-back."""
import os

import pytest

import _commonprobe as probe


@pytest.mark.parametrize("tokens, rule, expected", [
    ([("word", "git"), ("value", 'a "b" $c `d` \\e')], "frame", ["git", '"a \\"b\\" \\$c \\`d\\` \\\\e"']),
    ([("path", "a$b"), ("path", "it's")], "frame", ["'a$b'", '"it\'s"']),
    ([("value", "plain"), ("value", "two words"), ("value", "it's"), ("value", "")], "posix",
     ["plain", "'two words'", "'it'\\''s'", "''"]),
    ([("range", ("v1", "v2")), ("op", "2>&1"), ("op", ">"), ("op", "|")], "frame",
     ['"v1".."v2"', "2>&1", ">", "|"]),
    ([("peg", ("dir/f", "12")), ("peg", ("u", ""))], "frame", ['"dir/f"@12', '"u"@']),
])
def test_tokens_are_quoted_by_their_kind(tokens, rule, expected):
    assert probe.build(tokens, rule) == expected


def test_frame_rule_follows_the_platform_at_call_time(monkeypatch):
    import sys
    monkeypatch.setattr(sys, "platform", "win32")
    assert probe.build([("value", 'a "b" c\\'), ("path", "x$y")], "frame") == ['"a \\"b\\" c\\\\"', '"x$y"']


def test_svn_style_dash_paths_get_dot_slash():
    assert probe.build([("path", "-rf"), ("path", "/-abs"), ("path", "a-b")], "frame", dot_slash=True) == \
        ['"./-rf"', '"/-abs"', '"a-b"']
    assert probe.build([("peg", ("-x", "12"))], "frame", dot_slash=True) == ['"./-x"@12']
    assert probe.build([("path", "-rf")], "frame") == ['"-rf"']


@pytest.mark.parametrize("token, error, text", [
    (("rev", "--upload-pack=x"), LookupError, "invalid revision: --upload-pack=x"),
    (("range", ("main", "-x")), LookupError, "invalid revision: -x"),
    (("url", "-https://user:s3cret@h/r"), RuntimeError, "invalid url: -https://h/r"),
])
def test_option_like_values_are_refused_by_kind(token, error, text):
    with pytest.raises(error) as info:
        probe.build([("word", "git"), token], "frame", password="s3cret")
    assert str(info.value) == text


def test_misspelt_error_kind_fails_at_once():
    with pytest.raises(ImportError, match="ScmRevisonNotFoundError"):
        probe.error_kind("ScmRevisonNotFoundError")
    with pytest.raises(ImportError, match="no exception class"):
        probe.error_kind("SubProcController")


@pytest.mark.parametrize("text, user, password, urls, expected", [
    # A password holding "@" and ":" goes wherever it stands raw.
    ("fatal: unable to access 'https://ann:p@ss:w/rd@host/r'", "ann", "p@ss:w/rd", [],
     "fatal: unable to access 'https://host/r'"),
    ("error line ann:p@ss:w/rd@host", "ann", "p@ss:w/rd", [], "error line host"),
    ("token p%40ss%3Aw%2Frd in a url", "ann", "p@ss:w/rd", [], "token  in a url"),
    ("says s3cr3t", None, None, ["https://bob:s3cr3t@h/x.git"], "says "),
    ("x https://bob@h/x y", None, None, [], "x https://h/x y"),
    ("nothing secret here", "ann", None, [], "nothing secret here"),
    # Taking a secret out must not join the text around it into a secret.
    ("x paspasswordsword y", "ann", "password", [], "x  y"),
    ("says s3cr3ttok42-pw.", "ann", "s3cr3t-pw", ["https://bob:tok42@h/x.git"], "says ."),
    ("a pa://u@ss b", "ann", "pa://ss", [], "a  b"),
    # Taking "u:pw@" out joins the rest into the URL's credentials: they go too.
    ("x u:pa'u:pw@ss#w?d@h y", None, None, ["https://u:pa'ss#w?d@h/r"], "x h y"),
])
def test_scrub_removes_the_accounts_secrets(text, user, password, urls, expected):
    assert probe.scrub(text, user, password, urls) == expected


# The user information runs to the last "@" of the authority (after "://", up to the first "/"): a raw
# "#" or "?" before that "@" is the password's, a "/" ends the authority.
@pytest.mark.parametrize("url, account, without, fragment", [
    ("https://builder:Tr0ub4dor#3xyzSecret@host/app.git", ("builder", "Tr0ub4dor#3xyzSecret"),
     "https://builder@host/app.git", None),
    ("https://builder:Tr0ub4dor#3xyzSecret@host/app.git#dev", ("builder", "Tr0ub4dor#3xyzSecret"),
     "https://builder@host/app.git#dev", "dev"),
    ("https://u:pa?ss@host/r?x=1#frag", ("u", "pa?ss"), "https://u@host/r?x=1#frag", "frag"),
    ("https://u:a#b?c@d@host:8080", ("u", "a#b?c@d"), "https://u@host:8080", None),
    ("https://u:p@host#br", ("u", "p"), "https://u@host#br", "br"),
    ("https://:pw@host/r", ("", "pw"), "https://host/r", None),
    ("https://ann@host/r#b", ("ann", None), "https://ann@host/r#b", "b"),   # a user name alone
    ("https://host/r.git#feat@x", None, "https://host/r.git#feat@x", "feat@x"),  # "#" after the "/"
    ("https://host#br/x@y", None, "https://host#br/x@y", "br/x@y"),            # "@" after the "/"
    ("https://u:pa/ss@host/r", None, "https://u:pa/ss@host/r", None),          # a raw "/" ends it
    ("git@host:group/r.git#b", None, "git@host:group/r.git#b", "b"),
])
def test_url_user_information_split(url, account, without, fragment):
    got = probe.split_userinfo(url)
    assert (got["user"], got["password"]) == (account or (None, None))
    assert got["without_password"] == without
    assert got["fragment"] == fragment
    if account and account[1]:
        for scrubbed in (probe.scrub("fatal: unable to access '%s/': denied" % url, urls=[url]),
                         probe.scrub("says " + url)):   # without knowing the URL too
            assert "%s:%s@" % account not in scrubbed
            assert len(account[1]) < 4 or account[1] not in scrubbed


def test_filter_keywords_hide_the_secret_from_the_runner():
    import re
    keywords = probe.filter_keywords("ann", "p@ss.w")
    line = "https://ann:p%40ss.w@host and p@ss.w and p@ssXw"
    for pattern, repl in keywords.items():
        line = re.sub(pattern, repl, line)
    assert "p@ss.w" not in line and "p@ssXw" in line   # literal, not a pattern


@pytest.mark.parametrize("what, error", [
    ("bad_alloc", MemoryError), ("invalid_argument", ValueError), ("out_of_range", IndexError),
    ("runtime", RuntimeError), ("int", RuntimeError), ("python", ValueError),
])
def test_no_cpp_exception_crosses_the_c_api(what, error):
    with pytest.raises(error):
        probe.thrower(what)("line")


class _Recorder:
    calls = []

    def __init__(self, cmd, **kwargs):
        self.cmd, self.kwargs = cmd, kwargs
        _Recorder.calls.append(self)

    def wait(self):
        self.kwargs["stdout_line_callback"]("out")
        if "stderr_line_buffer" in self.kwargs:
            self.kwargs["stderr_line_callback"]("err", self.kwargs["stderr_line_buffer"])
        return 0


def test_runner_is_looked_up_at_call_time_and_gets_only_the_given_keywords(monkeypatch):
    monkeypatch.setattr(probe, "SubProcController", _Recorder)
    _Recorder.calls = []
    out = probe.run(["cloc", "x"], {}, scm_shape=False)
    assert out == ["out"]
    assert set(_Recorder.calls[0].kwargs) == {"stdout_line_callback"}
    out = probe.run(["git", "x"], {"cwd": "/tmp", "interval": None, "env_add": {"K": "v"}})
    assert out == ["out", {"errlines": ["err"]}]
    kwargs = _Recorder.calls[1].kwargs
    assert kwargs["cwd"] == "/tmp" and kwargs["stdout_line_timeout"] is None
    assert kwargs["env"]["K"] == "v" and "K" not in os.environ and kwargs["env"] is not os.environ
    # Names dropped leave the child's copy alone; one the environment lacks is no error.
    probe.run(["git", "x"], {"env_add": {"K": "v"}, "env_drop": ["HOME", "K", "NOT_SET_ANYWHERE"]})
    env = _Recorder.calls[2].kwargs["env"]
    assert "HOME" not in env and "K" not in env and "HOME" in os.environ and env is not os.environ


def test_callback_is_disarmed_after_its_run(monkeypatch):
    monkeypatch.setattr(probe, "SubProcController", _Recorder)
    probe.run(["x"], {}, scm_shape=False)
    with pytest.raises(RuntimeError, match="after its run ended"):
        _Recorder.calls[-1].kwargs["stdout_line_callback"]("late")


def test_real_runner_both_shapes(tmp_path, monkeypatch):
    from src.subprocc import SubProcController as Scm
    from util.subprocc import SubProcController as General
    monkeypatch.setattr(probe, "SubProcController", Scm)
    assert probe.run(["echo out; echo err >&2"], {"cwd": str(tmp_path)}) == ["out", {"errlines": ["err"]}]
    monkeypatch.setattr(probe, "SubProcController", General)
    assert probe.run(["echo $K"], {"env_add": {"K": "private"}, "shell": True}, scm_shape=False) == ["private"]


def test_first_error_wins_over_a_failing_put_back(caplog):
    def work():
        raise ZeroDivisionError("first")

    def restore():
        raise RuntimeError("fatal: not a git repository (u:s3cret@h)")

    with pytest.raises(ZeroDivisionError) as info:
        probe.put_back(work, restore)
    assert "not a git repository" in str(info.value.__put_back_error__)
    assert "s3cret" not in caplog.text and "not a git repository" in caplog.text
    assert info.value.__notes__ and "s3cret" not in info.value.__notes__[0]
    # Without an error in flight the put-back's own error leaves.
    with pytest.raises(RuntimeError):
        probe.put_back(lambda: 1, restore)
    assert probe.put_back(lambda: 2, lambda: None) == 2


GIT_PULL = ["git", '--git-dir="/w/.git"', '--work-tree="/w"', "pull", "-v", "origin", "2>&1"]


class Lying(int):
    """An int whose own methods deny the value it holds."""

    def __abs__(self):
        return 0

    def __str__(self):
        return "0"

    __repr__ = __str__

    def __bool__(self):
        return not super().__bool__()

    def __lt__(self, other):
        return False

    def __index__(self):
        return 0

    __int__ = __index__


class Raising(int):
    """An int whose own methods raise."""

    def _fail(self, *args):
        raise RuntimeError("no")

    __abs__ = __str__ = __repr__ = __bool__ = __lt__ = __gt__ = __index__ = __int__ = _fail


@pytest.mark.parametrize("waited, tokens, known, failed, text", [
    (0, GIT_PULL, True, False, "git pull exited with status 0"),
    (128, GIT_PULL, True, True, "git pull exited with status 128"),
    (-9, ["svn", "update", '"/w"', "--non-interactive"], True, True, "svn update killed by signal 9"),
    (2 ** 70, ["git", "-c", '"a=b"', "submodule", "update", "--", '"s"'], True, True,
     "git submodule update exited with status %d" % 2 ** 70),
    (None, ["git", "show", '"HEAD:a"', ">", '"/t"'], False, False, "git show ended without an exit status"),
    (True, ["git", "log"], False, False, "git log ended without an exit status"),
    ("1", ["git"], False, False, "git ended without an exit status"),
    # An int subclass is read as the int it holds, whatever its own methods say or raise.
    (Lying(3), ["git", "log"], True, True, "git log exited with status 3"),
    (Lying(-9), ["git", "log"], True, True, "git log killed by signal 9"),
    (Lying(0), ["git", "log"], True, False, "git log exited with status 0"),
    (Raising(128), ["git", "log"], True, True, "git log exited with status 128"),
    (Raising(-15), ["git", "log"], True, True, "git log killed by signal 15"),
    (Raising(0), ["git", "log"], True, False, "git log exited with status 0"),
    (Raising(-2 ** 63), ["git"], True, True, "git killed by signal %d" % 2 ** 63),
    (Raising(-2 ** 70), ["git"], True, True, "git killed by signal %d" % 2 ** 70),
], ids=lambda v: "%s(%s)" % (type(v).__name__, int.__repr__(v)) if type(v) in (Lying, Raising) else None)
def test_exit_status_of_what_wait_returned(waited, tokens, known, failed, text):
    assert probe.exit_status(waited, tokens) == (known, failed, text)


def test_from_utf8_decodes_as_the_host_does():
    """Valid UTF-8 of every width, and bytes that are not (escaped as "surrogateescape" escapes them)."""
    import random
    rng = random.Random(7)
    pieces = [b"a", b"\xc3\xa9", b"\xe2\x80\x98", b"\xf0\x9f\x98\x80", b"\xff", b"\xc3", b"\xed\xa0\x80",
              b"\xe2\x80", b"\xc0\x80", b"\x00", b"z" * 9]
    cases = [b"", b"plain ascii only", "‘quoted’ 中 \U0001F600".encode()]
    cases += [b"".join(rng.choice(pieces) for _ in range(rng.randint(1, 12))) for _ in range(2000)]
    for raw in cases:
        assert probe.from_utf8(raw) == raw.decode("utf-8", "surrogateescape"), raw
