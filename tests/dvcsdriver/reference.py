"""The git readers written plainly with Python's re, as the oracles the C++ readers are held against:
tests/dvcsdriver/test_reader_equivalence.py and the fuzz targets of tests/fuzz. Lines are str as the
runner hands them over (undecodable bytes as lone surrogates)."""
import re

LS_TREE = re.compile(r"(\d+)\s+(\w+)\s+(\w+)\t(.*)")
NAME_STATUS = re.compile(r"^(\w)\s+(.*$)")
RENAME = re.compile(r"^(R)\d+\s+(.*?)\s+(.*$)")
# git's own rename layout, "R<score>\t<old>\t<new>" on one line: split at the tabs, so blanks inside
# paths survive.
GIT_RENAME = re.compile(r"R[0-9]+\t([^\t\n]*)\t([^\n]*)")
BLAME_AUTHOR = re.compile(r"^[\^]?(\w+) .*?\s?\((.*?) (\d+) [\+|-]\d{4}\s+\d+\)\s.*$")
BLAME_EMAIL = re.compile(r"^[\^]?(\w+) .*?\s?\(<(.*?)>\s+(\d+) [\+|-]\d{4}\s+\d+\)\s.*$")
STATES = {"A": "add", "D": "del", "M": "mod"}

# A whole C-quoted path as git writes it: the escapes of quote_c_style and three octal digits per byte.
_QUOTED = re.compile(rb'"((?:[^"\\]|\\[abtnvfr"\\]|\\[0-3][0-7]{2})*)"', re.S)
_ESCAPE = re.compile(rb'\\([abtnvfr"\\]|[0-3][0-7]{2})')
_LETTERS = {b"a": 7, b"b": 8, b"t": 9, b"n": 10, b"v": 11, b"f": 12, b"r": 13, b'"': 34, b"\\": 92}


def git_unquote(path):
    """The file system's name of a path git printed; any text that is not one whole quoted path stays."""
    raw = path.encode("utf-8", "surrogateescape")
    m = _QUOTED.fullmatch(raw)
    if not m:
        return path
    body = _ESCAPE.sub(lambda e: bytes([_LETTERS.get(e.group(1)) or int(e.group(1), 8)]), m.group(1))
    return body.decode("utf-8", "surrogateescape")


def git_quote(raw):
    """bytes -> the text git prints for such a name with core.quotePath on (quote_c_style)."""
    special = {7: "a", 8: "b", 9: "t", 10: "n", 11: "v", 12: "f", 13: "r", 34: '"', 92: "\\"}
    if not any(b < 0x20 or b >= 0x7f or b in (34, 92) for b in raw):
        return raw.decode("ascii")
    out = []
    for b in raw:
        if b in special:
            out.append("\\" + special[b])
        elif b < 0x20 or b >= 0x7f:
            out.append("\\%03o" % b)
        else:
            out.append(chr(b))
    return '"' + "".join(out) + '"'


def ls_tree_records(lines):
    records = []
    for line in lines:
        m = LS_TREE.search(line)
        if m:
            kind = "submodule" if m.group(1) == "160000" else "file" if m.group(2) == "blob" else "dir"
            records.append({"path": git_unquote(m.group(4)), "type": kind, "revision": m.group(3)})
    return records


def name_status_entries(lines, rename_state="rename"):
    """(path, state) of every entry of a name-status listing; a rename's path is [old, new]."""
    states = dict(STATES, R=rename_state)
    entries = []
    for line in lines:
        m = GIT_RENAME.fullmatch(line)
        if m:
            entries.append(([git_unquote(p.strip()) for p in m.groups()], rename_state))
            continue
        m = NAME_STATUS.search(line)
        if m:
            if m.group(1).strip() in states:
                entries.append((git_unquote(m.group(2).strip()), states[m.group(1).strip()]))
            continue
        m = RENAME.search(line)
        if m:
            entries.append(([git_unquote(m.group(2).strip()), git_unquote(m.group(3).strip())], rename_state))
    return entries


def commit_fields(lines):
    """One commit of git show in the reader's format: header lines until the first file line (nothing
    before the first "-AUTHOR:" line counts), then "<letter> <path>" lines. (author, email, timestamp,
    message, [(path, state)]); a -TIME: value float() refuses raises its ValueError."""
    data, changed, started, files = {}, [], False, False
    for line in lines:
        if not files:
            m = re.search(r"^-AUTHOR:(.*)$", line)
            if m:
                started = True
                data["author"] = re.sub(r"\(.*\)", "", m.group(1))
                continue
            if not started:
                continue
            m = re.search(r"^-EMAIL:(.*)$", line)
            if m:
                data["email"] = m.group(1)
                continue
            m = re.search(r"^-TIME:(.*)$", line)
            if m:
                data["timestamp"] = float(m.group(1))
                continue
            m = re.search(r"(?ms)^-MESSAGE:(.*)?-----------$", line)
            if m:
                data["message"] = m.group(1) or ""
                continue
        m = re.search(r"^(\w)\s+(.*$)", line)
        if m:
            files = True
            if m.group(1).strip() in STATES:
                changed.append((git_unquote(m.group(2).strip()), STATES[m.group(1).strip()]))
    return data.get("author"), data.get("email"), data.get("timestamp"), data.get("message"), changed


def blame_spans(line, column):
    """The spans of the commit id, the name (or address) and the time digits that the driver's blame
    pattern for `column` ("author" or "email") finds in line, or None."""
    m = (BLAME_AUTHOR if column == "author" else BLAME_EMAIL).search(line)
    return m and (m.span(1), m.span(2), m.span(3))
