"""The built-in property-list readers against plistlib: same types and values wherever they answer,
and plistlib's own answer (or error) wherever they leave a file to it."""
import datetime
import plistlib
import random

import pytest

from tests.plistscan.plist_compare import check


def test_real_reports_both_formats(plistscan, clang_reports):
    for report in clang_reports.reports.values():
        data = report.read_bytes()
        check(plistscan, data, must_read=True)
        check(plistscan, plistlib.dumps(plistlib.loads(data), fmt=plistlib.FMT_BINARY), must_read=True)


VALUES = {
    "strings": ["", "plain", "ü ß 中文 \U0001F600", "<&>\"'", " lead and trail ", "line\nbreak\ttab"],
    "integers": [0, 1, -1, 255, 256, 65535, 65536, 2**31, 2**32, 2**63 - 1, -2**63],
    "reals": [0.0, -1.5, 1e300, 3.141592653589793, 1e-300],
    "bools": [True, False],
    "data": [b"", b"\x00\xff" * 40, b"abc"],
    "dates": [datetime.datetime(2001, 1, 1), datetime.datetime(1999, 12, 31, 23, 59, 59),
              datetime.datetime(2030, 6, 1, 12, 0, 1)],
    "uid": [plistlib.UID(0), plistlib.UID(300)],
    "nested": [{"a": [{"b": []}, {}], "c": {"d": {"e": [1, [2, [3]]]}}}],
    "keys": [{"": 1, "key with <&>": 2, "ünï": 3}],
}


@pytest.mark.parametrize("kind", sorted(VALUES))
def test_values_written_by_plistlib(plistscan, kind):
    root = {"values": VALUES[kind]}
    for fmt in (plistlib.FMT_XML, plistlib.FMT_BINARY):
        if kind == "uid" and fmt == plistlib.FMT_XML:
            continue
        check(plistscan, plistlib.dumps(root, fmt=fmt, sort_keys=False), must_read=True)


HEAD = b'<?xml version="1.0" encoding="UTF-8"?>\n'
DOCTYPE = b'<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'


@pytest.mark.parametrize("body", [
    b"<plist><dict><key>a</key><string>x&amp;y&#65;&#x42;&lt;</string></dict></plist>",
    b"<plist><string><![CDATA[<raw> & ]]> tail</string></plist>",
    b"<plist><string>crlf\r\nand cr\rend</string></plist>",
    b"<plist><!-- note --><?pi data?><array><unknown>t</unknown><true/><false/></array></plist>",
    b"<plist><dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer>"
    b"<key>b</key><integer>3</integer></dict></plist>",                            # repeated key
    b"<plist><dict><key></key><string>empty key</string></dict></plist>",
    b"<plist><string>a<b/>c</string></plist>",                                   # data restarts at <b/>
    b"<plist><integer>0x1F</integer></plist>",
    b"<plist><integer>-42</integer></plist>",
    b"<plist><integer> 7 </integer></plist>",
    b"<plist><integer>99999999999999999999999</integer></plist>",
    b"<plist><integer>1_000</integer></plist>",
    b"<plist><integer>x</integer></plist>",
    b"<plist><real>1.5e3</real></plist>",
    b"<plist><real>nan</real></plist>",
    b"<plist><real>.5</real></plist>",
    b"<plist><date>2020-02-03T04:05:06Z</date></plist>",
    b"<plist><date>2020-02Z</date></plist>",
    b"<plist><date>2020Z</date></plist>",
    b"<plist><date>2020-13-01T00:00:00Z</date></plist>",
    b"<plist><date>2020-02-03T04:05:06</date></plist>",
    b"<plist><data>AAEC\nAw==</data></plist>",
    b"<plist><data>!!</data></plist>",
    # A <data> whose value the document drops is still decoded by plistlib, which refuses a bad one.
    b"<plist><string><data>AAAAA</data>x</string></plist>",
    b"<plist><string><data>AAA</data>x</string></plist>",
    b"<plist><string><data>AA==A</data>x</string></plist>",
    b"<plist><string><data>A=A=A</data>x</string></plist>",
    b"<plist></plist>",
    b"<plist><string>a</string><string>b</string></plist>",
    b"<plist><dict><string>no key</string></dict></plist>",
    b"<plist><array><key>k</key></array></plist>",
    b"<plist><dict><key>k</key></dict></plist>",
    b"<plist><string>unclosed</plist>",
    b"<plist><string>&bogus;</string></plist>",
    b"<plist><string>&#0;</string></plist>",
    b"<plist><string>]]></string></plist>",
    b"<plist><string>\x01</string></plist>",
    b"<plist><string>\xff</string></plist>",
    b"<plist><string>a</string></plist>trailing",
    b"<plist a='1' a='2'/>",
    b"<plist version=\"1.0\"><dict/></plist>",
])
def test_xml_forms(plistscan, body):
    for head in (HEAD + DOCTYPE, HEAD, b"", b"\xef\xbb\xbf" + HEAD):
        check(plistscan, head + body)


@pytest.mark.parametrize("data", [
    b'<?xml version="1.0" encoding="ISO-8859-1"?><plist><string>\xe9</string></plist>',
    b'<?xml version="1.0"?><!DOCTYPE plist [<!ENTITY e "x">]><plist><string>&e;</string></plist>',
    "<?xml version='1.0' encoding='UTF-16'?><plist><string>x</string></plist>".encode("utf-16"),
    b" <plist/>",
    b"<plist " + b" ".join(b'a%d="x"' % i for i in range(40)) + b"><string>many attributes</string></plist>",
    b"<plist>" + b"<array>" * 3000 + b"</array>" * 3000 + b"</plist>",
    b"bplist00",
    b"bplist00" + b"\x00" * 40,
    b"",
])
def test_forms_left_to_plistlib(plistscan, data):
    check(plistscan, data)


# What datetime() refuses, and the pattern's edges; plistlib converts a <date> wherever it stands.
DATES = [b"2020-13-01T00:00:00Z", b"2020-00-01Z", b"2021-02-29Z", b"2020-02-29Z", b"1900-02-29Z",
         b"2000-02-29Z", b"2020-04-31Z", b"2020-01-31Z", b"2020-01-00Z", b"0000-01-01Z", b"0001-01-01Z",
         b"9999-12-31T23:59:59Z", b"10000-01-01Z", b"2020-01-01T24:00:00Z", b"2020-01-01T00:60:00Z",
         b"2020-01-01T00:00:60Z", b"2020-01-01T00:00:00.5Z", b"2020-01-01T00:00:00+01:00",
         b"2020-01-01T00:00:00ZZ", b"2020-01-01T00Z", b"2020-01Z", b"2020Z", b"\xd9\xa20\xd9\xa20-01-01Z"]


@pytest.mark.parametrize("date", DATES)
@pytest.mark.parametrize("place", [
    b"<plist><date>%s</date></plist>",
    b"<plist><string>x<date>%s</date></string></plist>",
    b"<plist><string><![CDATA[<raw> & ]]>\"1.0\"?>\n<plist><date>%s</date></plist> tail</string></plist>",
    b"<plist><array><string><date>%s</date></string></array></plist>",
    b"<plist><dict><key>k</key><string><date>%s</date></string></dict></plist>",
])
def test_dates_wherever_they_stand(plistscan, date, place):
    check(plistscan, HEAD + place % date)


def test_binary_shared_and_cyclic_references(plistscan):
    # objects: 0 array [1, 1, 0], 1 string "s"
    objects = [b"\xa3\x01\x01\x00", b"\x51s"]
    body = b"bplist00"
    offsets = []
    for o in objects:
        offsets.append(len(body))
        body += o
    table = len(body)
    body += bytes(offsets)
    body += b"\x00" * 6 + bytes([1, 1]) + len(objects).to_bytes(8, "big") + (0).to_bytes(8, "big") \
        + table.to_bytes(8, "big")
    taken, value = plistscan._native_load(body)
    expected = plistlib.loads(body)
    assert taken and value[0] == expected[0] == "s" and value[2] is value and expected[2] is expected
    assert value[0] is value[1]


def test_mutated_reports(plistscan, clang_reports):
    """Random byte edits and cuts of real reports: never an answer that differs from plistlib's."""
    rng = random.Random(1234)
    sources = []
    for report in clang_reports.reports.values():
        data = report.read_bytes()
        sources += [data, plistlib.dumps(plistlib.loads(data), fmt=plistlib.FMT_BINARY)]
    alphabet = b"<>/&;#x0aZ9-\r\n \xc3\xa9\xff\x00]!?\"'"
    answered = 0
    for _ in range(3000):
        data = bytearray(rng.choice(sources))
        for _ in range(rng.randint(1, 3)):
            if not data:
                break
            at = rng.randrange(len(data))
            action = rng.randrange(4)
            if action == 0:
                data[at] = rng.choice(alphabet)
            elif action == 1:
                del data[at:at + rng.randint(1, 20)]
            elif action == 2:
                data[at:at] = bytes(rng.choice(alphabet) for _ in range(rng.randint(1, 4)))
            else:
                data = data[:at]
        answered += check(plistscan, bytes(data))
    assert answered > 300  # most single edits still leave a readable report


def test_random_xml_structures(plistscan):
    """Random element sequences (keys out of place, text beside elements, unknown elements, empty
    elements, comments, CDATA, references): plistlib's handlers decide every case the same way."""
    tokens = ["<dict>", "</dict>", "<array>", "</array>", "<key>k</key>", "<key>k2</key>", "<key></key>",
              "<key>", "</key>", "<string>s</string>", "<string>", "</string>", "<integer>1</integer>",
              "<integer>-0x1</integer>", "<real>1.5</real>", "<true/>", "<false/>", "<true>x</true>",
              "<data>AA==</data>", "<date>2020-01-01T00:00:00Z</date>", "<x/>", "<x>", "</x>", "<!-- c -->",
              "<?p i?>", "<![CDATA[c&]]>", "&amp;", "&#65;", "text", " ", "\r\n", "\r", "<dict/>", "<array/>",
              "<string/>", "<key/>"]
    rng = random.Random(2024)
    answered = 0
    for _ in range(4000):
        body = "".join(rng.choice(tokens) for _ in range(rng.randint(0, 14)))
        answered += check(plistscan, ('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">' + body
                                      + "</plist>").encode())
    assert answered > 400


def test_damaged_binary_lists(plistscan):
    """plistlib's binary output of random values with random bytes overwritten (markers, sizes,
    references, offsets): never an answer that differs from plistlib's."""
    rng = random.Random(77)

    def value(depth=0):
        kind = rng.randrange(10 if depth < 4 else 7)
        if kind == 0:
            return rng.choice([0, 1, -1, 255, 2**40, -2**40, 2**63 - 1])
        if kind == 1:
            return rng.choice(["", "a", "ü", "\U0001F600", "abc" * 20])
        if kind == 2:
            return rng.random()
        if kind == 3:
            return rng.choice([True, False])
        if kind == 4:
            return bytes(rng.randrange(256) for _ in range(rng.randrange(20)))
        if kind == 5:
            return datetime.datetime(2000 + rng.randrange(50), 1 + rng.randrange(12), 1 + rng.randrange(28))
        if kind == 6:
            return plistlib.UID(rng.randrange(1000))
        if kind in (7, 8):
            return [value(depth + 1) for _ in range(rng.randrange(5))]
        return {"k%d" % i: value(depth + 1) for i in range(rng.randrange(5))}

    answered = 0
    for _ in range(2000):
        data = bytearray(plistlib.dumps({"r": value()}, fmt=plistlib.FMT_BINARY))
        for _ in range(rng.randint(0, 2)):
            data[rng.randrange(8, len(data))] = rng.randrange(256)
        answered += check(plistscan, bytes(data))
    assert answered > 500


def test_reals_under_a_decimal_comma_locale(plistscan, tmp_path):
    """The host may switch the process locale; a <real> still reads as plistlib reads it."""
    import os
    import shutil
    import subprocess
    import sys
    if shutil.which("localedef") is None:
        pytest.fail("localedef is missing (libc-bin)")
    subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", str(tmp_path / "de_DE.UTF-8")], check=True,
                   capture_output=True)
    code = """if True:
        import locale, plistlib, sys
        from tool.util import plistscan
        locale.setlocale(locale.LC_ALL, "de_DE.UTF-8")
        assert locale.localeconv()["decimal_point"] == ","
        data = plistlib.dumps({"reals": [1.5, -0.25, 2.5e-3, 1e300]})
        print(plistscan._native_load(data) == (True, plistlib.loads(data)))
    """
    import tool
    stage = os.path.dirname(os.path.dirname(tool.__file__))
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True,
                         env=dict(os.environ, PYTHONPATH=stage, LOCPATH=str(tmp_path)))
    assert out.stdout.strip() == "True"
