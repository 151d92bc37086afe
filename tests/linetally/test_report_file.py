"""read_cloc_result_json: decoding, the backslash folding, errors."""
import json
import logging

import pytest


@pytest.fixture
def handler(lt, task_dir):
    return lt.LineTallyHandler(task_dir)


def write(tmp_path, data):
    path = tmp_path / "r.json"
    path.write_bytes(data)
    return str(path)


@pytest.mark.parametrize("raw, expected", [
    (rb'{"C:\\w\\src\\a.c": {"code": 1}}', {"C:/w/src/a.c": {"code": 1}}),   # doubled: one "/"
    (rb'{"k": "a\\\b"}', {"k": "a//b"}),                                        # three: a pair, then one
    (rb'{"k": "a\nb"}'.replace(b"\n", b"\\n"), {"k": "a/nb"}),              # an escaped letter: two chars
    (rb'{"k": "\u00fc"}'.replace(b"\\", b"\\\\"), {"k": "/u00fc"}),
    (b'{"k": "\xc3\xbc", "n": [1, 2.5, null, true]}', {"k": "\u00fc", "n": [1, 2.5, None, True]}),
])
def test_folds_backslashes(handler, tmp_path, caplog, raw, expected):
    caplog.set_level(logging.DEBUG)
    assert handler.read_cloc_result_json(write(tmp_path, raw)) == expected
    assert caplog.records == []


def test_escaped_quote_ends_the_string(handler, tmp_path):
    with pytest.raises(json.JSONDecodeError):
        handler.read_cloc_result_json(write(tmp_path, rb'{"k": "a\"b"}'))


def test_gbk_fallback_warns_and_folds(handler, tmp_path, caplog):
    caplog.set_level(logging.DEBUG)
    path = write(tmp_path, '{"D:\\\\\u6e90\\\\a.c": "\u4e2d\u6587"}'.encode("gbk"))
    assert handler.read_cloc_result_json(path) == {"D:/\u6e90/a.c": "\u4e2d\u6587"}
    assert [(r.levelname, r.getMessage()) for r in caplog.records] == [("WARNING", "decode %s using gbk" % path)]


def test_neither_utf8_nor_gbk(handler, tmp_path, caplog):
    with pytest.raises(UnicodeDecodeError) as info:
        handler.read_cloc_result_json(write(tmp_path, b'{"k": "\xff\xff"}'))
    assert info.value.encoding == "gbk" and caplog.records == []


@pytest.mark.parametrize("raw", [b"", b"{", b'{"a": 1,}', b"{} x", b"\xef\xbb\xbf{}"])
def test_json_errors_propagate(handler, tmp_path, raw):
    with pytest.raises(json.JSONDecodeError):
        handler.read_cloc_result_json(write(tmp_path, raw))


def test_missing_file_and_directory(handler, tmp_path):
    with pytest.raises(FileNotFoundError) as info:
        handler.read_cloc_result_json(str(tmp_path / "none.json"))
    assert info.value.filename == str(tmp_path / "none.json")
    with pytest.raises(IsADirectoryError):
        handler.read_cloc_result_json(str(tmp_path))
