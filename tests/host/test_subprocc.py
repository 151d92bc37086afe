"""The stand-in process runner and the replay runner built on its contract."""
import os
import threading
import time

import pytest

from src.subprocc import SubProcController, SubProcTimeoutError, _Stream
from tests.support.replay import RecordingRunner, ReplayRunner, Reply


def run(line, **kw):
    """Run a shell line (split at blanks into tokens, as drivers pass them); collect both streams."""
    out, err = [], []
    kw.setdefault("stdout_line_callback", out.append)
    kw.setdefault("stderr_line_callback", lambda text, buf: err.append(text))
    code = SubProcController(line.split(" "), **kw).wait()
    return code, out, err


def _dead(pid, within=3.0):
    """The process is gone or a zombie (an orphan may wait for a reaper that never comes)."""
    deadline = time.monotonic() + within
    while True:
        try:
            with open("/proc/%d/stat" % pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    return True
        except FileNotFoundError:
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)


def test_streams_stay_separate_ordered_and_on_the_callers_thread():
    buffer, err, threads = {}, [], set()

    def on_err(text, buf):
        threads.add(threading.get_ident())
        assert buf is buffer
        err.append(text)

    def on_out(text):
        threads.add(threading.get_ident())
        out.append(text)

    out = []
    code, _, _ = run("echo o1; echo e1 >&2; echo; echo o2; echo e2 >&2; exit 3",
                     stdout_line_callback=on_out, stderr_line_callback=on_err,
                     stderr_line_buffer=buffer)
    assert (code, out, err) == (3, ["o1", "", "o2"], ["e1", "e2"])
    assert threads == {threading.get_ident()}


@pytest.mark.parametrize("printf, lines", [
    (r"'a\n\nb\n'", ["a", "", "b"]),
    (r"'a\nlast'", ["a", "last"]),
    (r"'p1\rp2\r\nend\r\n'", ["p1", "p2", "end"]),
    (r"'\n'", [""]),
    ("''", []),
])
def test_lines_are_cut_at_each_terminator(printf, lines):
    assert run("printf " + printf)[1] == lines


def test_terminators_split_across_chunks():
    data = b"a\r\nb\rc\n\nd"
    for cut in range(len(data) + 1):
        stream = _Stream(None)
        got = stream.feed(data[:cut]) + stream.feed(data[cut:]) + stream.flush()
        assert got == [b"a", b"b", b"c", b"", b"d"], cut


def test_redirect_joins_stderr_into_stdout():
    assert run("{ echo out; echo err >&2; } 2>&1")[1:] == (["out", "err"], [])


def test_both_busy_streams_are_drained_without_deadlock():
    code, out, err = run("seq 150000 >&2 & seq 150000; wait")
    expected = [str(i) for i in range(1, 150001)]
    assert (code, out == expected, err == expected) == (0, True, True)


def test_cwd_and_env_are_honoured(tmp_path):
    env = {"FOO": "bar baz", "PATH": os.environ["PATH"]}
    out = run("pwd -P; echo $FOO", cwd=str(tmp_path), env=env)[1]
    assert out == [os.path.realpath(tmp_path), "bar baz"]


@pytest.mark.parametrize("line", [
    "sleep 30 & echo $$ $!; sleep 30",                       # both pipes stay open
    "sleep 30 & echo $$ $!; exec >/dev/null 2>&1; sleep 30",  # pipes closed, process lives on
])
def test_stall_kills_the_process_group(line):
    pids = []
    start = time.monotonic()
    with pytest.raises(SubProcTimeoutError) as info:
        run(line, stdout_line_timeout=1, filter_keywords={"sleep": "nap"},
            stdout_line_callback=lambda text: pids.extend(map(int, text.split())))
    assert time.monotonic() - start < 10
    assert "1 seconds" in str(info.value) and "nap 30" in str(info.value)
    assert "sleep" not in str(info.value)
    assert len(pids) == 2 and all(_dead(pid) for pid in pids)


def test_output_lines_reset_the_stall_limit():
    code, out, _ = run("for i in 1 2 3 4; do echo $i; sleep 0.4; done", stdout_line_timeout=1)
    assert (code, out) == (0, ["1", "2", "3", "4"])


def test_callback_exception_kills_child_and_comes_out():
    pids = []

    def on_out(text):
        pids.extend(map(int, text.split()))
        raise ValueError("stop here")

    start = time.monotonic()
    with pytest.raises(ValueError, match="stop here"):
        run("sleep 30 & echo $$ $!; sleep 30", stdout_line_callback=on_out)
    assert time.monotonic() - start < 10
    assert all(_dead(pid) for pid in pids)


def test_command_that_cannot_start_raises_oserror(tmp_path):
    with pytest.raises(OSError):
        run("echo hi", cwd=str(tmp_path / "missing"))


def test_filter_applies_to_logs_and_printing_not_to_callbacks(tmp_path, capsys):
    out_log, err_log = tmp_path / "out.log", tmp_path / "err.log"
    keywords = {r"//\w+:.*?@+": "//", "s3cret": "***", None: "x"}
    kw = dict(filter_keywords=keywords, stdout_filepath=str(out_log),
              stderr_filepath=str(err_log), print_enable=True)
    line = "echo https://bob:s3cret@host/r; echo token=s3cret >&2"
    _, out, err = run(line, **kw)
    run("echo again", **kw)
    assert (out, err) == (["https://bob:s3cret@host/r"], ["token=s3cret"])
    shown_cmd = "[cmd] echo https://host/r; echo token=*** >&2"
    assert out_log.read_text().splitlines() == [shown_cmd, "https://host/r", "[cmd] echo again",
                                                "again"]
    assert err_log.read_text().splitlines() == [shown_cmd, "token=***", "[cmd] echo again"]
    printed = capsys.readouterr().out
    assert "s3cret" not in printed and "https://host/r" in printed and "token=***" in printed


def test_shared_log_file_and_undecodable_bytes_round_trip(tmp_path):
    log = tmp_path / "both.log"
    _, out, err = run(r"printf '\377\376ok\n'; printf '\377err\n' >&2",
                      stdout_filepath=str(log), stderr_filepath=str(log))
    assert [s.encode("utf-8", "surrogateescape") for s in out + err] == [b"\xff\xfeok", b"\xfferr"]
    written = log.read_bytes().splitlines()
    assert written.count(b"[cmd] printf '\\377\\376ok\\n'; printf '\\377err\\n' >&2") == 1
    assert sorted(written[1:]) == [b"\xfferr", b"\xff\xfeok"]


def test_replay_runner_feeds_scripted_lines_and_records_calls():
    runner = ReplayRunner([Reply(stdout=["a", ""], stderr=["fatal: x"], returncode=128),
                           Reply(raises=SubProcTimeoutError("stalled"))])
    buffer, out, err = {}, [], []
    kw = dict(cwd="/tmp", stdout_line_callback=out.append,
              stderr_line_callback=lambda text, buf: err.append((text, buf)),
              stderr_line_buffer=buffer)
    assert runner(["git", "status"], **kw).wait() == 128
    assert (out, err) == (["a", ""], [("fatal: x", buffer)])
    with pytest.raises(SubProcTimeoutError):
        runner(["git", "log"], **kw).wait()
    assert runner(["git", "fetch"]).wait() == 0  # replies used up: empty output
    assert [c.line for c in runner.calls] == ["git status", "git log", "git fetch"]
    assert runner.calls[0].cmd == ["git", "status"] and runner.calls[0].kwargs["cwd"] == "/tmp"


def test_recording_runner_runs_the_real_command():
    runner = ReplayRunner.recording(SubProcController)
    assert isinstance(runner, RecordingRunner)
    out = []
    runner(["echo", "'a  b'"], stdout_line_callback=out.append).wait()
    assert (out, runner.lines) == (["a  b"], ["echo 'a  b'"])
