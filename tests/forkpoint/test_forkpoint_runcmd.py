"""RunCmd: the call it makes on the host runner, the last-line rules, stderr as NodeError."""
import shlex
import subprocess

import pytest

from tests.support.replay import Reply
from util import forkpoint
from util.errcode import E_NODE_TASK_SCM_FAILED
from util.exceptions import NodeError


def test_factory_module_and_object_shape():
    assert forkpoint.__doc__ == "\n合流工具类\n"
    assert forkpoint.logger.name == "util.forkpoint"
    one, two = forkpoint.RunCmd(), forkpoint.RunCmd()
    assert one is not two and one.stdout is None
    # The system's doc texts come first; the English after them is tests/help's concern.
    assert type(one).__doc__.split("\n\n")[0] == "调用SubProcController执行命令"
    assert not isinstance(forkpoint.RunCmd, type) and not isinstance(forkpoint.MergeUtil, type)
    assert type(forkpoint.MergeUtil()).__doc__.split("\n\n")[0] == "合流工具类"


def test_call_shape(replay):
    runner = replay(Reply(stdout=["abc"]), Reply())
    cmd = forkpoint.RunCmd()
    assert cmd.run_cmd("git log origin/b..origin/a --oneline --pretty=format:'%H' | tail -1", cwd="/repo") == "abc"
    cmd2 = forkpoint.RunCmd()
    cmd2.run_cmd(command="git log --pretty=%P -n1 abc")

    first, second = runner.calls
    assert first.cmd == ["git", "log", "origin/b..origin/a", "--oneline", "--pretty=format:%H", "|", "tail", "-1"]
    assert second.cmd == ["git", "log", "--pretty=%P", "-n1", "abc"]
    assert list(first.kwargs) == ["cwd", "stdout_line_callback", "stderr_line_callback", "shell"]
    assert first.kwargs["cwd"] == "/repo" and second.kwargs["cwd"] is None
    assert first.kwargs["shell"] is True
    out, err = first.kwargs["stdout_line_callback"], first.kwargs["stderr_line_callback"]
    assert out.__self__ is cmd and out.__name__ == "_RunCmd__stdout_cb_func"
    assert err.__self__ is cmd and err.__name__ == "_RunCmd__stderr_cb_func"


@pytest.mark.parametrize("lines, expected", [
    ([], None),
    (["one", "two", "  tip\t"], "tip"),
    (["x", ""], ""),
    (["x", " \t "], ""),
    ([b"  \xc3\xa9t\xc3\xa9 \n"], "été"),
], ids=["none", "last-stripped", "empty", "blank", "bytes-decoded"])
def test_last_line_rules(replay, fp_log, lines, expected):
    replay(Reply(stdout=lines))
    assert forkpoint.RunCmd().run_cmd("git x") == expected
    assert fp_log() == [("INFO", "run cmd: git x"), ("INFO", "stdout: %s" % (expected,))]


def test_undecodable_last_line_raises_and_keeps_the_stripped_bytes(replay):
    replay(Reply(stdout=[b" \xff "]))
    cmd = forkpoint.RunCmd()
    with pytest.raises(UnicodeDecodeError):
        cmd.run_cmd("git x")
    assert cmd.stdout == b"\xff"


def test_second_run_without_output_returns_the_first_result(replay):
    replay(Reply(stdout=["first"]), Reply())
    cmd = forkpoint.RunCmd()
    assert cmd.run_cmd("a") == "first"
    assert cmd.run_cmd("b") == "first"


@pytest.mark.parametrize("line", [" ", "fatal: bad revision", b"warning: x"])
def test_stderr_line_raises_node_error(replay, fp_log, line):
    replay(Reply(stdout=["out"], stderr=["", line]))
    cmd = forkpoint.RunCmd()
    with pytest.raises(NodeError) as info:
        cmd.run_cmd("git x")
    assert info.value.code == E_NODE_TASK_SCM_FAILED and info.value.msg == line
    assert cmd.stdout == "out"
    assert fp_log() == [("INFO", "run cmd: git x")]


@pytest.mark.parametrize("status, end", [(3, " exited with status 3"), (-9, " killed by signal 9")])
def test_failed_exit_status_raises_node_error(replay, fp_log, status, end):
    replay(Reply(stdout=["abc"], returncode=status))
    command = "git log origin/m..origin/f --oneline --pretty=format:'%H'"
    with pytest.raises(NodeError) as info:
        forkpoint.RunCmd().run_cmd(command)
    assert (info.value.code, info.value.msg) == (E_NODE_TASK_SCM_FAILED, command + end)
    assert fp_log() == [("INFO", "run cmd: " + command)]


@pytest.mark.parametrize("command, message", [
    # The whole text ran, so the whole text is named, not the words before the first operator.
    ("seq 1 10 | false", "seq 1 10 | false exited with status 1"),
    ("echo out; exit 1", "echo out; exit 1 exited with status 1"),
    ("echo x; kill -9 $$", "echo x; kill -9 $$ killed by signal 9"),
    ("false https://user:secret@example.com/x.git", "false https://example.com/x.git exited with status 1"),
])
def test_status_error_names_the_command_as_given_and_scrubbed(command, message):
    with pytest.raises(NodeError) as info:
        forkpoint.RunCmd().run_cmd(command)
    assert info.value.msg == message


def test_error_line_comes_before_the_exit_status(replay):
    replay(Reply(stderr=["fatal: bad revision"], returncode=128))
    with pytest.raises(NodeError) as info:
        forkpoint.RunCmd().run_cmd("git log x")
    assert info.value.msg == "fatal: bad revision"


@pytest.mark.parametrize("waited", [0, None, True, False, "1", 1.0])
def test_other_wait_results_judge_by_lines_alone(replay, waited):
    replay(Reply(stdout=["abc"], returncode=waited))
    assert forkpoint.RunCmd().run_cmd("git log x") == "abc"


def test_empty_stderr_line_is_ignored(replay):
    replay(Reply(stdout=["out"], stderr=[""]))
    assert forkpoint.RunCmd().run_cmd("git x") == "out"


@pytest.mark.parametrize("kind", [str, bytes])
def test_url_credentials_are_masked_in_log_and_error(replay, fp_log, kind):
    line = "fatal: unable to access 'https://bob:s3cret@example.com/r.git/': 403"
    replay(Reply(stderr=[line if kind is str else line.encode()]))
    with pytest.raises(NodeError) as info:
        forkpoint.RunCmd().run_cmd("git ls-remote https://bob:s3cret@example.com/r.git")
    assert isinstance(info.value.msg, kind)
    msg = info.value.msg if kind is str else info.value.msg.decode()
    assert "s3cret" not in str(info.value) and "s3cret" not in msg
    assert "example.com/r.git/': 403" in msg
    assert fp_log() and all("s3cret" not in text for _, text in fp_log())


@pytest.mark.parametrize("command, error", [
    ("git log 'open", "No closing quotation"),
    ('git log "open', "No closing quotation"),
    ("git log trailing\\", "No escaped character"),
    ('git log "trailing\\', "No escaped character"),
    ("git log 'trailing\\", "No closing quotation"),
])
def test_unsplittable_text_raises_before_any_run(replay, fp_log, command, error):
    with pytest.raises(ValueError, match=error):
        shlex.split(command)
    runner = replay()
    with pytest.raises(ValueError, match=error):
        forkpoint.RunCmd().run_cmd(command)
    assert runner.calls == [] and fp_log() == [("INFO", "run cmd: " + command)]


def test_non_text_command_is_refused_before_any_run(replay):
    runner = replay()
    with pytest.raises(TypeError):
        forkpoint.RunCmd().run_cmd(None)
    assert runner.calls == []


# Texts whose special characters are all quoted or escaped: what the shell hands the program must be
# exactly shlex.split's words.
SPLIT_CASES = [
    "a  b\tc\nd\re",
    "'a b' \"c d\" e\\ f",
    "x'y'\"z\" 'it'\\''s'",
    "'' \"\" a''",
    "\"a\\\"b\" \"c\\\\d\" \"e\\$f\" \"g\\nh\"",
    "'a\\b' \\\\ \\'",
    "'$HOME' \"`id`\" 'a;b' 'c|d' 'e&f' '<g>' '(h)' '{i}' '[j]' '*' '?' '!k' '~' '#l'",
    "--grep='a b;touch x' --pretty=format:'%H'",
    "'ünï cödé' 'tab\there'",
    # Undecodable bytes (lone surrogates, as the runner decodes them) with a quote between: shlex's word
    # keeps two surrogates, the runner may get the one character their bytes form; the bytes are the same.
    b"\xd8'\x9d' x".decode("utf-8", "surrogateescape"),
]


@pytest.mark.parametrize("text", SPLIT_CASES)
def test_words_reach_the_program_as_shlex_splits_them(replay, text):
    runner = replay()
    forkpoint.RunCmd().run_cmd(text)
    line = " ".join(runner.calls[0].cmd)
    argv = subprocess.run(["/bin/sh", "-c", "printf '%s\\0' " + line], capture_output=True,
                          check=True).stdout.split(b"\0")[:-1]
    assert argv == [word.encode("utf-8", "surrogateescape") for word in shlex.split(text)]


def test_quoted_shell_text_runs_nothing_else(tmp_path):
    cmd = forkpoint.RunCmd()
    assert cmd.run_cmd("printf '%s\\n' 'a b;touch x' \"$(touch y)\"", cwd=str(tmp_path)) == "$(touch y)"
    assert list(tmp_path.iterdir()) == []


def test_bare_pipe_still_pipes(tmp_path):
    assert forkpoint.RunCmd().run_cmd("printf 'one\\ntwo\\n' | tail -1", cwd=str(tmp_path)) == "two"


def test_real_stderr_raises(tmp_path):
    with pytest.raises(NodeError) as info:
        forkpoint.RunCmd().run_cmd("git log -1", cwd=str(tmp_path))
    assert "not a git repository" in info.value.msg
