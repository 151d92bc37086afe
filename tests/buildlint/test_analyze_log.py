"""analyze_log_file on real gcc and clang logs and on logs made to order, against the plain `re` reading."""
import errno
import json
import os
import random
import stat

import pytest

from tests.buildlint import reference
from tests.buildlint.conftest import SUCCESS
from tests.support.destinations import small_disk

FAILED = "编译失败,请确保编译命令在本地能够编译通过,请进入任务页面下载日志查看失败原因."


def analyze(buildlint, source_dir, rules, log):
    return buildlint.BuildLogAnalyzer().analyze_log_file(str(source_dir), rules, str(log))


def json_text(issues):
    return json.dumps(issues, indent=1)


@pytest.mark.parametrize("line_end", ["\n", "\r\n"])
def test_real_logs(buildlint, log_printer, build_logs, tmp_path, line_end):
    os.chdir(build_logs.source_dir)
    for name, text in build_logs.logs.items():
        log = tmp_path / (name + ".log")
        log.write_bytes((text + SUCCESS).replace("\n", line_end).encode())
        log_printer.records.clear()
        issues = analyze(buildlint, build_logs.source_dir, None, log)
        expected, records, _ = reference.analyze(str(build_logs.source_dir), None, str(log))
        assert issues == expected and log_printer.records == records, name
        assert (tmp_path / (name + ".json")).read_text() == json_text(issues)

    by_log = {name: [(i["rule"], i["path"], i["line"], i["column"]) for i in
                     analyze(buildlint, build_logs.source_dir, [], tmp_path / (name + ".log"))]
              for name in build_logs.logs if not name.endswith("-colour")}
    shift = os.path.join("lib", "shift.c")
    assert by_log["gcc"] == [("sign-compare", "warn.c", 6, 14), ("unused-variable", "warn.c", 4, 9),
                             ("shift-count-overflow", shift, 3, 14), ("unused-variable", shift, 2, 9)]
    assert sorted(by_log["clang"]) == sorted(by_log["gcc"])
    # Wrapped output: gcc breaks inside the tag ("[" / "-Wsign-compare]"), clang indents the tag on
    # its own line; neither leaves a warning the pattern takes whole.
    assert by_log["gcc-wrapped"] == [] and len(by_log["clang-wrapped"]) < len(by_log["clang"])
    msgs = [i["msg"] for i in analyze(buildlint, build_logs.source_dir, ["unused-variable"],
                                      tmp_path / "clang.log")]
    assert msgs == ["unused variable 'unused' ", "unused variable 'y' "]


@pytest.mark.parametrize("line_end", ["\n", "\r\n"])
@pytest.mark.parametrize("name, variant, marks", [
    ("gcc", "-colour", ["\x1b["]),
    ("clang", "-colour", ["\x1b["]),
    ("gcc-wrapped", "-colour", ["\x1b["]),
    ("clang-wrapped", "-colour", ["\x1b["]),
    # written to a terminal, default flags
    ("gcc", "-terminal", ["\x1b["]),
    ("clang", "-terminal", ["\x1b["]),
    # gcc's links around the option names, BEL and ST forms, with colour (a terminal) and alone (a pipe)
    ("gcc", "-terminal-links", ["\x1b[", "[\x1b[01;35m\x1b[K\x1b]8;;https://", "\x07-Wunused-variable\x1b]8;;\x07"]),
    ("gcc", "-terminal-links-st", ["\x1b[", "\x1b\\-Wunused-variable\x1b]8;;\x1b\\"]),
    ("gcc", "-links", ["[\x1b]8;;https://", "\x07-Wunused-variable\x1b]8;;\x07]"]),
    ("gcc", "-links-st", ["[\x1b]8;;https://", "\x1b\\-Wunused-variable\x1b]8;;\x1b\\]"]),
])
def test_terminal_output_reads_as_the_same_build_without(buildlint, log_printer, build_logs, tmp_path, line_end,
                                                         name, variant, marks):
    """A build with colour forced, or written to a terminal, or with gcc's links around the option
    names, reads as its log without the sequences: the same issues (files, lines, columns, messages,
    rules), the same result file and the same logged texts, none holding an escape sequence.
    Unwrapped, that is the log of the same build to a pipe; wrapped, the compilers count the sequences
    in the width and break the lines elsewhere."""
    os.chdir(build_logs.source_dir)
    coloured = build_logs.logs[name + variant]
    plain = reference.TERMINAL.sub("", coloured)
    assert all(mark in coloured for mark in marks) and "\x1b" not in plain
    if not name.endswith("-wrapped"):
        assert plain == build_logs.logs[name]
    read = {}
    for kind, text in (("plain", plain), ("coloured", coloured)):
        log = tmp_path / (kind + ".log")
        log.write_bytes((text + SUCCESS).replace("\n", line_end).encode())
        log_printer.records.clear()
        issues = analyze(buildlint, build_logs.source_dir, None, log)
        read[kind] = (issues, list(log_printer.records), (tmp_path / (kind + ".json")).read_text())
    assert read["coloured"] == read["plain"]
    assert not any("\x1b" in text for _, text in read["coloured"][1])
    assert name.endswith("-wrapped") or len(read["plain"][0]) == 4


@pytest.mark.parametrize("body, lines", [
    # gcc's and clang's sequences around the file, "warning:" and the tag
    ("\x1b[01m\x1b[K{d}/a.c:3:5:\x1b[m\x1b[K \x1b[01;35m\x1b[Kwarning: \x1b[m\x1b[Kx [\x1b[01;35m\x1b[K-Wfoo\x1b[m\x1b[K]\n",
     ["{d}/a.c:3:5: warning: x [-Wfoo]\n"]),
    ("\x1b[1m{d}/a.c:3:5: \x1b[0m\x1b[0;1;35mwarning: \x1b[0m\x1b[1mx [-Wfoo]\x1b[0m\r\n",
     ["{d}/a.c:3:5: warning: x [-Wfoo]\n"]),
    # other sequences, and ESC without its form, stay
    ("{d}/a.c:3:5: warning: x\x1b[2J [-Wfoo]\x1b[38:5:1m\n", ["{d}/a.c:3:5: warning: x\x1b[2J [-Wfoo]\n"]),
    ("{d}/a.c:3:5: warning: \x1b[1;2\x1b x\x1b [-Wfoo]\n", ["{d}/a.c:3:5: warning: \x1b[1;2\x1b x\x1b [-Wfoo]\n"]),
    # the lines stay as they were cut: a CR before a line of sequences alone is a line end of its own
    ("{d}/a.c:3:5: warning: x\r\x1b[m\n[-Wfoo]\n", ["{d}/a.c:3:5: warning: x\n\n[-Wfoo]\n"]),
    # and so is each lone CR before it
    ("{d}/a.c:3:5: warning: x\r\x1b[m\x1b[K\r\x1b[m\x1b[K\n[-Wfoo]\n", ["{d}/a.c:3:5: warning: x\n\n\n[-Wfoo]\n"]),
    ("{d}/a.c:3:5: warning: x\r\r\x1b[m\n[-Wfoo]\n", ["{d}/a.c:3:5: warning: x\n\n\n[-Wfoo]\n"]),
    ("{d}/a.c:3:5: warning: x\r\x1b]8;;\x07\n[-Wfoo]\n", ["{d}/a.c:3:5: warning: x\n\n[-Wfoo]\n"]),
    # operating system commands: to BEL or ST, whatever their number; the text between stays
    ("{d}/a.c:3:5: warning: x [\x1b]8;id=1;https://h/#-Wfoo\x07-Wfoo\x1b]8;;\x1b\\]\x1b]0;title\x1b\\\r\n",
     ["{d}/a.c:3:5: warning: x [-Wfoo]\n"]),
    # another ESC ends one left open and starts what follows (colour, another command or plain text)
    ("{d}/a.c:3:5: warning: x [\x1b]8;;u\x1b[1m-Wfoo\x1b]8;;u\x1b]8;;\x07]\x1b]8;;\x1bq\n",
     ["{d}/a.c:3:5: warning: x [-Wfoo]\x1bq\n"]),
    # one left open ends before the line end (LF, CR LF or CR): the lines after it read as written
    ("{d}/a.c:3:5: warning: x [-Wfoo] \x1b]8;;https://h/\n{d}/a.c:4:5: warning: y [-Wbar]\n",
     ["{d}/a.c:3:5: warning: x [-Wfoo] \n", "{d}/a.c:4:5: warning: y [-Wbar]\n"]),
    ("{d}/a.c:3:5: warning: x \x1b]8;;https://h/[-Wfoo]\r\n{d}/a.c:4:5: warning: y [-Wbar]\r\n",
     ["{d}/a.c:4:5: warning: y [-Wbar]\n"]),
    ("{d}/a.c:3:5: warning: x\x1b]8;;\r[-Wfoo]\n", ["{d}/a.c:3:5: warning: x\n[-Wfoo]\n"]),
])
def test_terminal_sequences_leave_each_line(buildlint, log_printer, tmp_path, body, lines):
    log = tmp_path / "build.log"
    log.write_bytes((body.format(d=tmp_path) + SUCCESS).encode())
    analyze(buildlint, tmp_path, None, log)
    assert [t for _, t in log_printer.records[:-1]] == [">> message_text: " + t.format(d=tmp_path) for t in lines]
    assert log_printer.records == reference.analyze(str(tmp_path), None, str(log))[1]


W = "{d}/a.c:3:5: warning: "


@pytest.mark.parametrize("body, expected", [
    # whole on one line: msg keeps the blank before the tag
    (W + "unused x [-Wunused-variable]\n", [("unused-variable", 3, 5, "unused x ")]),
    # tag wrapped onto a line of its own: msg is the first line without its line end
    (W + "wrapped text\n[-Wsign-compare]\n", [("sign-compare", 3, 5, "wrapped text")]),
    # no column: never an issue
    ("{d}/a.c:3: warning: no column here: really [-Wfoo]\n", []),
    # four lines: accepted, but line ends inside the message defeat the pattern
    (W + "first\nplain one\nplain two\n[-Wfoo]\n", []),
    (W + "cmp [-Werror=sign-compare]\n", [("error=sign-compare", 3, 5, "cmp ")]),
    (W + "two tags [-Wa][-Wb]\n", [("a][-Wb", 3, 5, "two tags ")]),
    # rule taken from the tag line; the first occurrence of its tag cuts the text
    ("{d}/a.c:1:1: warning: x [-Wfoo]\n[-Wfoo]\n", [("foo", 1, 1, "x "), ("foo", 1, 1, "x ")]),
    ("[-Wfoo] first line alone\n", []),
    (W + "no rule here [-W]\n", []),
    ("{d}/a.c:٣:5: warning: Arabic-Indic digit [-Wx]\n", [("x", 3, 5, "Arabic-Indic digit ")]),
    ("{d}/a.c:3:5:\u00a0warning:\u2009spaces [-Wx]\n", [("x", 3, 5, "spaces ")]),
    ("{d}/a.c:0003:05: warning: zeros [-Wx]\n", [("x", 3, 5, "zeros ")]),
])
def test_warning_shapes(buildlint, log_printer, tmp_path, body, expected):
    (tmp_path / "a.c").write_text("")
    log = tmp_path / "build.log"
    log.write_text(body.format(d=tmp_path) + SUCCESS)
    issues = analyze(buildlint, tmp_path, None, log)
    assert [(i["rule"], i["line"], i["column"], i["msg"]) for i in issues] == expected
    assert all(i["path"] == "a.c" and list(i) == ["rule", "path", "line", "column", "msg"] for i in issues)
    assert (issues, log_printer.records) == reference.analyze(str(tmp_path), None, str(log))[:2]


@pytest.mark.parametrize("line", ["0" * 4299 + "7", "0" * 5000 + "7", "7" * 4301])
def test_line_numbers_read_as_the_host_reads_ints(buildlint, tmp_path, line):
    """Digits past the host's limit on int texts (leading zeros count) fail as int() does."""
    log = tmp_path / "build.log"
    log.write_text("{d}/a.c:{n}:5: warning: long [-Wx]\n".format(d=tmp_path, n=line) + SUCCESS)
    try:
        expected = [int(line)]
    except ValueError:
        with pytest.raises(ValueError, match="integer string conversion"):
            analyze(buildlint, tmp_path, None, log)
        return
    assert [i["line"] for i in analyze(buildlint, tmp_path, None, log)] == expected


def test_rule_filter_logs_the_rule(buildlint, log_printer, tmp_path):
    log = tmp_path / "build.log"
    log.write_text("{d}/a.c:1:2: warning: a [-Wkeep]\n{d}/a.c:3:4: warning: b [-Wdrop]\n".format(d=tmp_path)
                   + SUCCESS)
    assert [i["rule"] for i in analyze(buildlint, tmp_path, None, log)] == ["keep", "drop"]
    assert [i["rule"] for i in analyze(buildlint, tmp_path, [], log)] == ["keep", "drop"]
    log_printer.records.clear()
    assert [i["rule"] for i in analyze(buildlint, tmp_path, {"keep"}, log)] == ["keep"]
    assert ("debug", "filter rule(drop) not in rule_list.") in log_printer.records
    assert log_printer.records[-1] == ("info", "issues len: 1")


@pytest.mark.parametrize("marker, ok", [
    ("** BUILD SUCCEEDED **", True),
    ("SUCCEEDED then BUILD then **", True),
    ("xx**BUILDSUCCEEDEDxx", True),
    ("** BUILD FAILED **", False),
    ("BUILD SUCCEEDED", False),
    ("**\nBUILD\nSUCCEEDED", False),
    ("", False),
])
def test_success_marker(buildlint, log_printer, tmp_path, marker, ok):
    log = tmp_path / "build.log"
    result = tmp_path / "build.json"
    result.write_text("earlier")
    log.write_text("{d}/a.c:1:2: warning: a [-Wx]\n{m}\n".format(d=tmp_path, m=marker))
    if ok:
        assert len(analyze(buildlint, tmp_path, None, log)) == 1
        return
    with pytest.raises(Exception) as failure:
        analyze(buildlint, tmp_path, None, log)
    from util.exceptions import CompileTaskError
    assert type(failure.value) is buildlint.CompileTaskError is CompileTaskError
    assert failure.value.msg == FAILED
    assert log_printer.records[-1] == ("info", "issues len: 1")
    assert result.read_text() == "earlier"


def test_source_dir_prefix_and_relative_paths(buildlint, tmp_path):
    for d in ("src/app", "src/app2", "cwd/sub", "other"):
        (tmp_path / d).mkdir(parents=True)
    os.chdir(tmp_path / "cwd")
    app = tmp_path / "src" / "app"
    log = tmp_path / "build.log"
    log.write_text("\n".join([
        "{t}/src/app/main.c:1:1: warning: inside [-Wx]",
        "{t}/src/app2/main.c:2:1: warning: prefix only [-Wx]",
        "{t}/other/x.c:3:1: warning: outside [-Wx]",
        "sub/../sub/rel.c:4:1: warning: relative to cwd [-Wx]",
        "../src/app/./up.c:5:1: warning: relative, inside [-Wx]",
    ]).format(t=tmp_path) + "\n" + SUCCESS)
    issues = analyze(buildlint, app, None, log)
    assert [(i["path"], i["line"]) for i in issues] == [("main.c", 1), ("../app2/main.c", 2), ("up.c", 5)]
    assert analyze(buildlint, str(app).upper(), None, log) == []
    assert analyze(buildlint, str(app) + "/", None, log) == [
        dict(issues[0]), dict(issues[2])]


def test_result_file_paths(buildlint, tmp_path):
    (tmp_path / "x.log.d").mkdir()
    (tmp_path / "x.json.d").mkdir()
    body = "{d}/a.c:1:2: warning: a [-Wx]\n".format(d=tmp_path) + SUCCESS
    log = tmp_path / "x.log.d" / "build.log"
    log.write_text(body)
    analyze(buildlint, tmp_path, None, log)
    assert json.loads((tmp_path / "x.json.d" / "build.json").read_text())[0]["msg"] == "a "
    # a log path without ".log": the result goes beside it, the log stays as it was
    plain = tmp_path / "build.txt"
    plain.write_text(body)
    analyze(buildlint, tmp_path, None, plain)
    assert plain.read_text() == body
    assert json.loads((tmp_path / "build.txt.json").read_text())[0]["rule"] == "x"
    # the result directory is missing: the file-system error, after the success test
    (tmp_path / "y.log.d").mkdir()
    (tmp_path / "y.log.d" / "build.log").write_text(body)
    with pytest.raises(FileNotFoundError):
        analyze(buildlint, tmp_path, None, tmp_path / "y.log.d" / "build.log")


def test_result_on_a_full_disk_keeps_the_old_one(buildlint, tmp_path):
    """A result that does not fit: the file-system error with the result's path; the old result whole
    and nothing of the call left."""
    with small_disk(tmp_path / "disk", "64k") as disk:
        os.chdir(disk)
        (disk / "build.json").write_text("old")
        (disk / "build.log").write_text("a.c:1:2: warning: m [-Wx]\n" * 1500 + SUCCESS)
        with pytest.raises(OSError) as full:
            analyze(buildlint, disk, None, disk / "build.log")
        assert (full.value.errno, full.value.filename) == (errno.ENOSPC, str(disk / "build.json"))
        assert (disk / "build.json").read_text() == "old" and sorted(os.listdir(disk)) == ["build.json", "build.log"]


@pytest.mark.timeout(10)
@pytest.mark.parametrize("plant", ["link", "dangling link", "hard link", "fifo", "file 0604"])
def test_result_path_is_replaced_never_written_through(buildlint, tmp_path, plant):
    """Whatever the log's directory holds at the result path gives way to the new file; what it led to
    stays as it was. A regular file replaced hands on its permission bits."""
    outside, work = tmp_path / "outside", tmp_path / "work"
    outside.mkdir()
    work.mkdir()
    victim, result = outside / "victim", work / "build.json"
    victim.write_text("VICTIM")
    (work / "plain").touch()
    mode = stat.S_IMODE((work / "plain").stat().st_mode)   # a plain create's
    if plant == "link":
        result.symlink_to(victim)
    elif plant == "dangling link":
        result.symlink_to(outside / "none")
    elif plant == "hard link":
        os.link(victim, result)
    elif plant == "fifo":
        os.mkfifo(result)
    else:
        result.write_text("old")
        mode = 0o604
        result.chmod(mode)
    (work / "build.log").write_text("{d}/a.c:1:2: warning: m [-Wx]\n".format(d=work) + SUCCESS)
    issues = analyze(buildlint, work, None, work / "build.log")
    assert issues and json.loads(result.read_text()) == issues
    st = result.lstat()
    assert stat.S_ISREG(st.st_mode) and st.st_nlink == 1 and stat.S_IMODE(st.st_mode) == mode
    assert victim.read_text() == "VICTIM" and sorted(os.listdir(outside)) == ["victim"]
    assert sorted(os.listdir(work)) == ["build.json", "build.log", "plain"]


def test_json_text(buildlint, tmp_path):
    log = tmp_path / "build.log"
    log.write_text(SUCCESS)
    assert analyze(buildlint, tmp_path, None, log) == []
    assert (tmp_path / "build.json").read_text() == "[]"
    msg = 'quote " back \\ tab\t del \x7f bell \x07 ‘x’ 中 \U0001F600 end'
    log.write_text("{d}/ü.c:1:2: warning: {m} [-Wx]\n".format(d=tmp_path, m=msg) + SUCCESS, encoding="utf-8")
    issues = analyze(buildlint, tmp_path, None, log)
    assert issues[0]["msg"] == msg + " " and issues[0]["path"] == "ü.c"
    text = (tmp_path / "build.json").read_text(encoding="ascii")
    assert text == json_text(issues)


def test_unreadable_logs(buildlint, log_printer, tmp_path):
    with pytest.raises(FileNotFoundError):
        analyze(buildlint, tmp_path, None, tmp_path / "none.log")
    # Undecodable bytes at the start, after many warnings (past the first read pieces), and a log that
    # ends inside a character: the decoding error comes before anything is logged.
    warnings = ("{d}/a.c:1:2: warning: ‘x’ [-Wx]\n".format(d=tmp_path) * 20000).encode()
    for body in (b"a.c:1:2: warning: \xff [-Wx]\n" + SUCCESS.encode(), warnings + b"\xff\n" + SUCCESS.encode(),
                 warnings + SUCCESS.encode() + b"\xe2\x80"):
        bad = tmp_path / "bad.log"
        bad.write_bytes(body)
        with pytest.raises(UnicodeDecodeError):
            analyze(buildlint, tmp_path, None, bad)
        assert not (tmp_path / "bad.json").exists() and log_printer.records == []


def random_log(rng, src):
    """Warning lines in the shapes compilers write, with random damage, joined by random line ends."""
    files = ["src/a.c", src + "/b.c", "x.c", src + "2/c.c", "src/٣.c"]
    tags = ["[-Wfoo]", "[-Wbar]", "[-Werror=x]", "[-Wfoo][-Wbar]", "[-W]", "[-Wa b]", "[-Wfoo]]"]
    noise = [":", "warning:", "[-W", "]", " ", "\u00a0", "٣", "\t", "**", "BUILD", "SUCCEEDED", "’", "x"]
    lines = []
    for _ in range(rng.randint(1, 12)):
        head = "%s:%s:%s:%s" % (rng.choice(files), rng.choice(["1", "23", "٣", "", "0x"]),
                                rng.choice(["5", "", "07"]), rng.choice([" ", "  ", "\u00a0", "\n"]))
        msg = rng.choice(["unused ‘y’", "cmp: a:b", "", "m"])
        shape = rng.randrange(6)
        if shape == 0:
            lines.append(head + "warning: " + msg + " " + rng.choice(tags))
        elif shape == 1:
            lines += [head + "warning: " + msg, rng.choice(["", "   "]) + rng.choice(tags)]
        elif shape == 2:
            lines += [head + "warning: " + msg, "plain", rng.choice(tags)]
        elif shape == 3:
            lines.append("** BUILD SUCCEEDED **")
        elif shape == 4:
            lines.append("".join(rng.choice(noise) for _ in range(rng.randint(0, 12))))
        else:
            lines.append(head + "note: " + msg)
    for _ in range(rng.randint(0, 2)):
        at = rng.randrange(len(lines))
        k = rng.randrange(len(lines[at]) + 1)
        lines[at] = lines[at][:k] + rng.choice(noise) + lines[at][k:]
    text = "".join(line + rng.choice(["\n", "\r\n", "\r"]) for line in lines)[:rng.choice([None, -1])]
    if rng.randrange(3) == 0:
        # Colour forced and terminal links: whole sequences and broken ones, anywhere (around line ends
        # too), a link open at one place and closed at another.
        sequences = ["\x1b[m", "\x1b[K", "\x1b[01;35m\x1b[K", "\x1b[0;1;35m", "\x1b[38:5:1m", "\x1b[2J", "\x1b[",
                     "\x1b", "\x1b[1;", "\x1b]8;;https://h/x\x07", "\x1b]8;;\x1b\\", "\x1b]8;;https://h/x",
                     "\x1b]", "\x1b]0;t\x1b", "\x1b\\", "\x07"]
        for _ in range(rng.randint(1, 6)):
            k = rng.randrange(len(text) + 1)
            text = text[:k] + rng.choice(sequences) + text[k:]
    return text


def test_random_logs_against_plain_reading(buildlint, log_printer, tmp_path):
    """Issues, log texts and success, all as `re` reads them."""
    src = str(tmp_path / "src")
    (tmp_path / "src").mkdir()
    os.chdir(tmp_path)
    rng = random.Random(99)
    log = tmp_path / "build.log"
    seen_issues = 0
    for _ in range(1000):
        text = random_log(rng, src)
        log.write_bytes(text.encode())
        rules = rng.choice([None, [], ["foo"], ["error=x", "bar"]])
        expected, records, success = reference.analyze(src, rules, str(log))
        log_printer.records.clear()
        if success:
            assert analyze(buildlint, src, rules, log) == expected, text
            seen_issues += len(expected)
        else:
            with pytest.raises(buildlint.CompileTaskError):
                analyze(buildlint, src, rules, log)
        assert log_printer.records == records, text
    assert seen_issues > 80


def test_piece_boundaries_and_long_lines(buildlint, log_printer, tmp_path):
    """The log is read in 256 KiB pieces: line ends, UTF-8 sequences and warnings across the seams, and
    lines longer than a piece, read as the whole text would be."""
    (tmp_path / "a.c").write_text("")
    piece = 1 << 18
    warning = "{d}/a.c:1:2: warning: ‘seam’ [-Wx]".format(d=tmp_path)
    logs = []
    for at in (piece - 1, piece - 2, piece - 3):
        logs.append("x" * at + "\r\n" + warning + "\r\n")                      # CR LF across the seam
        logs.append("y" * at + "‘\n" + warning + "\n")                          # a 3-byte character across it
        logs.append("z" * (at - len(warning) // 2) + "\n" + warning + "\n")    # the warning across it
        logs.append("w" * at + "\r" + warning + "\r")                          # a lone CR at the seam
        # Colour: a sequence across the seam, and a CR at the seam with a line of sequences after it.
        logs.append("v" * (at - 4) + "\x1b[01;35m\x1b[K\n" + "\x1b[01m" + warning + "\x1b[m\x1b[K\r\n")
        logs.append("u" * at + "\r\x1b[m\x1b[K\n" + warning + "\x1b[m\r\n")
    logs.append("q" * (3 * piece + 5) + "[-Wx] " + warning + "\n" + "r" * (2 * piece) + "\n" + warning + "\n")
    log = tmp_path / "build.log"
    for text in logs:
        log.write_bytes((text + SUCCESS).encode())
        log_printer.records.clear()
        expected, records, _ = reference.analyze(str(tmp_path), None, str(log))
        assert analyze(buildlint, tmp_path, None, log) == expected and expected
        assert log_printer.records == records


def test_other_default_encoding_reads_through_the_host(buildlint, build_logs, tmp_path, monkeypatch):
    """Where the platform's encoding is not UTF-8 the log goes through the host's own text read; the
    result is the same reading."""
    import locale
    os.chdir(build_logs.source_dir)
    log = tmp_path / "gcc.log"
    log.write_bytes((build_logs.logs["gcc"] + SUCCESS).replace("\n", "\r\n").encode())
    native = analyze(buildlint, build_logs.source_dir, None, log)
    native_json = (tmp_path / "gcc.json").read_text()
    real = locale.getpreferredencoding
    monkeypatch.setattr(locale, "getpreferredencoding", lambda do_setlocale=True: "latin-1")
    try:
        assert analyze(buildlint, build_logs.source_dir, None, log) == native
    finally:
        monkeypatch.setattr(locale, "getpreferredencoding", real)
    assert (tmp_path / "gcc.json").read_text() == native_json and len(native) == 4


def test_log_from_a_pipe(buildlint, tmp_path):
    """A log that can be read only once (a named pipe) is read once, as the host's text read takes it."""
    import threading
    log = tmp_path / "piped.log"
    os.mkfifo(log)
    body = "{d}/a.c:1:2: warning: ‘m’ [-Wx]\r\n".format(d=tmp_path) * 3 + SUCCESS

    def write():
        with open(log, "w", encoding="utf-8") as f:
            f.write(body)
    writer = threading.Thread(target=write)
    writer.start()
    try:
        issues = analyze(buildlint, tmp_path, None, log)
    finally:
        writer.join(timeout=10)
    assert [(i["path"], i["msg"]) for i in issues] == [("a.c", "‘m’ ")] * 3
    assert json.loads((tmp_path / "piped.json").read_text()) == issues
