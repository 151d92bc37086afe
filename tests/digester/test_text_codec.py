"""The text codec reached through the module's factory."""
import logging

import pytest

from util.digestkit import digester


@pytest.fixture
def codec():
    return digester._text_codec()


def test_decode(codec):
    text = "already text"
    assert codec.decode(text, encoding="ascii") is text
    assert codec.decode(b"caf\xc3\xa9") == "café"
    assert codec.decode("中文".encode("gbk") + b"\xff") == "中文\udcff"
    assert codec.decode(text=b"\xd6\xd0", encoding="gbk") == "中"
    with pytest.raises(UnicodeDecodeError):     # an explicit encoding never falls back
        codec.decode(b"\xff", "utf-8")


def test_encode(codec, caplog):
    assert codec.encode("é") == b"\xc3\xa9"
    assert digester._TextCodec.encode(text="é", encoding="latin-1") == b"\xe9"
    with caplog.at_level(logging.WARNING, logger="util.digestkit.digester"):
        assert codec.encode("it's \udc80\\") == b"it's \\udc80\\\\"
        assert codec.encode("\"it's\" \udc80\n") == b"\"it\\'s\" \\udc80\\n"
    assert [r.getMessage() for r in caplog.records][:2] == [
        "encounter UnicodeEncodeError: 'utf-8' codec can't encode character '\\udc80' in position 5: surrogates not allowed",
        "retry encoding string: it's \\udc80\\\\"]
    with pytest.raises(AttributeError):
        codec.encode(5)
    with pytest.raises(LookupError):
        codec.encode("x", "no-such-codec")
    with pytest.raises(UnicodeEncodeError):      # the escaped form fails too: reaches the caller
        codec.encode("é\udc80", "ascii")
