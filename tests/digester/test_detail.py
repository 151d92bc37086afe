"""The detail pass over real files, against a reference of its rules built on Python's own decode,
splitlines and split."""
import errno
import logging
import os
import random

import pytest

from tests.digester.reference import sha1_of_items
from util.digestkit.digester import Digester


def reference_detail(params, key=None):
    """Expected issuedetail_hash of every issue, in order (None for issues the pass skips)."""
    out = []
    for record in params["result"]:
        issues = record.get("issues") or []
        if record.get("change_type") == "del" or not issues:
            out.extend([None] * len(issues))
            continue
        with open(os.path.join(params["source_dir"], record["path"]), "rb") as fh:
            data = fh.read()
        try:
            text = data.decode("UTF-8")
        except UnicodeDecodeError:
            text = data.decode("gbk", "surrogateescape")
        lines, counts = text.splitlines(), {}
        for issue in issues:
            line_hash = sha1_of_items((lines[issue["line"] - 1] if lines else "").split(), key)
            counts[line_hash] = counts.get(line_hash, 0) + 1
            out.append(sha1_of_items([issue["checker"], issue["rule"], issue["msg"], record["path"],
                                      str(params.get("project_id", "")), "%s_%d" % (line_hash, counts[line_hash])],
                                     key))
    return out


def detail_hashes(params):
    return [i.get("issuedetail_hash") for r in params["result"] for i in (r.get("issues") or [])]


def issue(line, checker="c"):
    return {"checker": checker, "rule": "r", "msg": "m", "line": line}


def write(root, name, data):
    path = root / name
    path.write_bytes(data)
    return name


def test_tags_count_same_lines_per_file_in_list_order(tmp_path):
    text = b"int a  b;\n\tint a b;\nint a-b;\nother\n"
    params = {"source_dir": str(tmp_path), "project_id": 4096, "result": [
        {"path": write(tmp_path, "one.c", text), "issues": [issue(2), issue(1), issue(4), issue(1)]},
        {"path": write(tmp_path, "two.c", text), "issues": [issue(3)]}]}
    Digester().normal_hash(params, True)
    line_hash = sha1_of_items(["int", "a", "b;"])
    assert line_hash == sha1_of_items(["int", "a-b;"])    # "a b" and "a-b" join alike
    got = detail_hashes(params)
    assert got == reference_detail(params)
    tag = lambda n: "%s_%d" % (line_hash, n)   # noqa: E731
    assert got[:2] == [sha1_of_items(["c", "r", "m", "one.c", "4096", tag(1)]),
                       sha1_of_items(["c", "r", "m", "one.c", "4096", tag(2)])]
    assert got[3] == sha1_of_items(["c", "r", "m", "one.c", "4096", tag(3)])
    assert got[4] == sha1_of_items(["c", "r", "m", "two.c", "4096", tag(1)])
    assert params["result"][0]["issues"][0]["issue_hash"]      # normal fingerprints stay


@pytest.mark.parametrize("data, lines, expected_words", [
    (b"first\r\nsecond\r\n", [1, 2, 0, -1], ["first", "second", "second", "first"]),
    (b"a\rb\x0bc\x0cd\x1ce\xc2\x85f\xe2\x80\xa8g\n", [2, 3, 4, 5, 6, 7], ["b", "c", "d", "e", "f", "g"]),
    (b"\xef\xbb\xbfx = 1\n", [1], ["\ufeffx", "=", "1"]),
    (b"  lead\xe3\x80\x80gap\xc2\xa0x\xe2\x80\x8bz \n\n", [1, 2], ["lead", "gap", "x\u200bz", ""]),
    ("中文 注释\n".encode("gbk") + b"\xff\n", [1, 2], ["中文", "注释", "\udcff"]),
])
def test_line_text_by_the_host_rules(tmp_path, data, lines, expected_words, caplog):
    params = {"source_dir": str(tmp_path), "result": [{"path": write(tmp_path, "f.c", data),
                                                       "issues": [issue(n) for n in lines]}]}
    with caplog.at_level(logging.WARNING, logger="util.digestkit.digester"):
        Digester("key").normal_hash(params, True)
    assert detail_hashes(params) == reference_detail(params, "key")
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        text = data.decode("gbk", "surrogateescape")
    assert [w for n in lines for w in text.splitlines()[n - 1].split() or [""]] == expected_words
    if b"\xff" in data:   # the undecodable byte reaches the digest as its escaped form
        assert any(r.getMessage().startswith("retry encoding string: ") and "\\udcff" in r.getMessage()
                   for r in caplog.records)


def test_empty_file_warns_per_issue_and_shares_the_empty_line_hash(tmp_path, caplog):
    name = write(tmp_path, "empty.c", b"")
    params = {"source_dir": str(tmp_path), "result": [{"path": name, "issues": [issue(5), issue(None), {
        "checker": "c", "rule": "r", "msg": "m"}]}]}
    with caplog.at_level(logging.WARNING, logger="util.digestkit.digester"):
        Digester().normal_hash(params, True)
    full = os.path.join(str(tmp_path), name)
    assert [r.getMessage() for r in caplog.records] == ["file(%s) is empty" % full] * 3
    empty = "da39a3ee5e6b4b0d3255bfef95601890afd80709"     # SHA-1 of no bytes
    assert detail_hashes(params) == [sha1_of_items(["c", "r", "m", name, "", "%s_%d" % (empty, n)]) for n in (1, 2, 3)]


def test_key_joins_line_hash_and_detail_fingerprint(tmp_path):
    params = {"source_dir": str(tmp_path), "result": [{"path": write(tmp_path, "k.c", b"x y\n"), "issues": [issue(1)]}]}
    Digester("K").normal_hash(params, True)
    assert detail_hashes(params) == [sha1_of_items(["c", "r", "m", "k.c", "", sha1_of_items(["x", "y", "K"]) + "_1", "K"])]


def test_skipped_records_are_not_opened(tmp_path):
    params = {"source_dir": str(tmp_path), "result": [
        {"path": "gone.c", "change_type": "del", "issues": [issue(1)]},
        {"path": "gone.c", "issues": []},
        {"path": "/abs/elsewhere.c"},
        {"path": write(tmp_path, "ok.c", b"ok\n"), "change_type": "mod", "issues": [issue(1)]}]}
    Digester().normal_hash(params, True)
    deleted = params["result"][0]["issues"][0]
    assert "issuedetail_hash" not in deleted and deleted["issue_hash"]
    assert detail_hashes(params)[1] == reference_detail(params)[1]


def test_absolute_path_stands_alone(tmp_path):
    absolute = str(tmp_path / "abs.c")
    (tmp_path / "abs.c").write_bytes(b"q\n")
    params = {"source_dir": "/nonexistent", "result": [{"path": absolute, "issues": [issue(1)]}]}
    Digester().normal_hash(params, True)
    assert detail_hashes(params) == [sha1_of_items(["c", "r", "m", absolute, "", sha1_of_items(["q"]) + "_1"])]


def test_failures_end_the_pass_and_keep_earlier_work(tmp_path):
    good = write(tmp_path, "good.c", b"a\nb\n")
    base = lambda *records: {"source_dir": str(tmp_path), "result": [  # noqa: E731
        {"path": good, "issues": [issue(1)]}, *records]}

    params = base({"path": "missing.c", "issues": [issue(1)]})
    with pytest.raises(FileNotFoundError) as exc:
        Digester().normal_hash(params, True)
    assert exc.value.filename == os.path.join(str(tmp_path), "missing.c")
    assert params["result"][0]["issues"][0]["issuedetail_hash"]
    assert params["result"][1]["issues"][0]["issue_hash"]   # normal_hash finished first

    for bad, error in [({"checker": "c", "rule": "r", "msg": "m"}, KeyError), (issue("1"), TypeError),
                       (issue(1.0), TypeError), (issue(3), IndexError), (issue(-2), IndexError),
                       ({"rule": "r", "msg": "m", "line": 1}, KeyError), (issue(2 ** 70), IndexError)]:
        params = base({"path": good, "issues": [issue(2), bad]})
        with pytest.raises(error):
            Digester()._Digester__add_issue_detail_hash(params)
        assert params["result"][1]["issues"][0]["issuedetail_hash"]

    with pytest.raises(TypeError):   # no source_dir: the join fails even for a record without issues
        Digester().normal_hash({"result": [{"path": "a"}]}, True)
    with pytest.raises(IsADirectoryError):
        Digester().normal_hash({"source_dir": str(tmp_path), "result": [{"path": "", "issues": [issue(1)]}]}, True)
    with pytest.raises(KeyError, match="path"):
        Digester()._Digester__add_issue_detail_hash({"source_dir": "/", "result": [{"issues": []}]})
    params = {"result": []}
    assert Digester().normal_hash(params, True) == {"result": []}


@pytest.mark.timeout(10)
@pytest.mark.parametrize("plant", [lambda p: os.symlink("/dev/zero", p), os.mkfifo], ids=["link to /dev/zero", "fifo"])
def test_only_regular_files_are_read(tmp_path, plant):
    """A device or a FIFO where a source file stands cannot be read for lines: the pass ends at once with
    OSError naming it, as for a file that cannot be opened. A link to a regular file outside is read."""
    outside = tmp_path / "outside.h"
    outside.write_bytes(b"q\n")
    tree = tmp_path / "src"
    tree.mkdir()
    os.symlink(outside, tree / "header.h")
    plant(tree / "odd.c")
    params = {"source_dir": str(tree), "result": [{"path": "header.h", "issues": [issue(1)]},
                                                  {"path": "odd.c", "issues": [issue(1)]}]}
    with pytest.raises(OSError) as exc:
        Digester().normal_hash(params, True)
    assert (type(exc.value), exc.value.errno, exc.value.filename) == (OSError, errno.EINVAL, str(tree / "odd.c"))
    assert "not a regular file" in str(exc.value)
    assert detail_hashes(params)[0] == sha1_of_items(["c", "r", "m", "header.h", "", sha1_of_items(["q"]) + "_1"])


PIECES = ["a", "bc", "x", "-", " ", "  ", "\t", "\r", "\n", "\r\n", "\x0b", "\x0c", "\x1c", "\x1d", "\x1e", "\x1f",
          "\x85", "\xa0", "\u1680", "\u2000", "\u200a", "\u200b", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000",
          "中", "é", "\ufeff", "😀", "'", '"', "\\"]
RAW = [b"\xff", b"\x80", b"\xc0\xaf", b"\xed\xa0\x80", b"\xed\x9f\xbf", b"\xe0\x80\x80", b"\xf4\x90\x80\x80",
       b"\xf0\x9f\x98", b"\xe2\x80", "中文".encode("gbk"), b"\x81\x30"]


def test_random_files_match_the_reference(tmp_path):
    rng = random.Random(1203)
    records = []
    for n in range(300):
        parts = [rng.choice(PIECES).encode("utf-8") for _ in range(rng.randrange(0, 120))]
        if rng.random() < 0.35:
            parts.insert(rng.randrange(len(parts) + 1), rng.choice(RAW))
        data = b"".join(parts)
        name = write(tmp_path, "f%03d.txt" % n, data)
        try:
            count = len(data.decode("utf-8").splitlines())
        except UnicodeDecodeError:
            count = len(data.decode("gbk", "surrogateescape").splitlines())
        lines = [rng.randrange(1 - count, count + 1) if count else 1 for _ in range(rng.randrange(1, 6))]
        records.append({"path": name, "issues": [issue(line, rng.choice("xy")) for line in lines]})
    params = {"source_dir": str(tmp_path), "project_id": 90210, "result": records}
    logging.getLogger("util.digestkit.digester").disabled = True
    try:
        Digester().normal_hash(params, True)
    finally:
        logging.getLogger("util.digestkit.digester").disabled = False
    assert detail_hashes(params) == reference_detail(params)
