"""The Subversion output readers written plainly in Python (re, str methods, posixpath, xml.etree), as
the oracles the C++ readers are held against: the tests here and the fuzz targets of tests/fuzz. Lines
are str as the runner hands them over (undecodable bytes as lone surrogates)."""
import posixpath
import re
import xml.etree.ElementTree as ET
import xml.parsers.expat

DIGITS = "[0-9]"  # svn prints ASCII digits; the readers take no other kind
DATETIME = r"{0}{{4}}-{0}{{1,2}}-{0}{{1,2}} {0}{{1,2}}:{0}{{1,2}}:{0}{{1,2}}".format(DIGITS)
BLAME_HEAD = re.compile(r" *({0}+) +(\S+) +({1})".format(DIGITS, DATETIME))
MOD_STATE = {"A": "add", "D": "del", "M": "mod", "?": "unversioned", "!": "missing", "C": "conflict",
             "X": "external"}
LOG_STATES = {"A": "add", "D": "del", "M": "mod"}
SUMMARY_STATES = {"added": "add", "deleted": "del", "modified": "mod"}


def status_entry(line, working_path):
    """(path, state) of one "svn status" line, or None: the first status column that is not blank
    decides, else a tree conflict in column 7; the path is the text from the ninth character on."""
    rest = line.lstrip()
    if not rest:
        return None
    state = MOD_STATE.get(rest[0]) or ("conflict" if line[6:7] == "C" else None)
    if not state:
        return None
    path = line[8:]
    if working_path and path.startswith(working_path):
        path = posixpath.relpath(path, working_path)
    return path, state


def blame_head(line):
    """(head, revision, author, datetime) of one "svn blame --verbose" line, or None."""
    m = BLAME_HEAD.match(line)
    return m and (m.group(0), m.group(1), m.group(2), m.group(3))


def info_item(line):
    """(key, value) of one "svn info" line, or None for an empty line and one without ": "."""
    if not line or ": " not in line:
        return None
    key, value = re.split(": ", line, maxsplit=1)
    return key.replace(" ", "_").lower(), value


def list_file(line):
    """The file of one "svn list -R" line (stripped), or None for an empty line and a directory."""
    return line.strip() if line and not line.endswith("/") else None


def list_entry(line):
    return (line, "dir" if line.endswith("/") else "file") if line else None


def progress_entry(line):
    """(status word, path) of one checkout or update line, or None."""
    items = None
    if re.match(r"^\w+ {4}", line):
        items = line.split("    ", 1)
    if re.match(r"^Restored ", line):
        items = line.split(" ", 1)
    return (items[0], items[1]) if items else None


def log_header(line):
    """(revision, author, datetime, message lines) of a header "r<N> | <author> | <date> <+-hhmm> (<day>)
    | <n> line(s)", or None. The author is what lies between the revision and the date, read from the
    right, whatever it holds."""
    m = re.match(r"r({0}+) \| ".format(DIGITS), line)
    if not m:
        return None
    middle, sep, count = line[m.end():].rpartition(" | ")
    n = re.fullmatch(r"({0}{{1,18}}) lines*".format(DIGITS), count)
    if not sep or not n:
        return None
    author, sep, date = middle.rpartition(" | ")
    if not sep:
        if not middle.startswith("| "):  # an empty author
            return None
        author, date = "", middle[2:]
    d = re.fullmatch(r"({0}) [-+]{1}{{4}} \((.*)\)".format(DATETIME, DIGITS), date, re.S)
    if not d or ", " not in d.group(2):
        return None
    return m.group(1), author.strip(), d.group(1), int(n.group(1))


def log_path(line, branch):
    """(path relative to the branch, state) of a changed-path line "   X <path>[ (from <path>:<rev>)]",
    or None for another action or a path outside the branch."""
    state = LOG_STATES.get(line[3])
    if not state:
        return None
    path = line[5:].lstrip()
    m = re.fullmatch(r"(.*) \(from .*:{0}+\)".format(DIGITS), path, re.S)
    if m:
        path = m.group(1)
    if path == branch:
        return ".", state
    if branch in ("/", ""):
        return (posixpath.relpath(path, "/"), state) if path.startswith("/") else None
    under = path.startswith(branch) and len(path) > len(branch) and (path[len(branch)] == "/" or branch.endswith("/"))
    return (posixpath.relpath(path, branch), state) if under else None


def log_entries(lines, branch):
    """The entries of "svn log -v": (revision, author, datetime, message, [(path, state)]) each.

    An entry is a separator of dashes, a header, an optional "Changed paths:" block, a blank line and
    exactly the message lines the header announces (blank ones dropped; kept only after a paths block);
    the next separator closes it. An entry whose header cannot be read is skipped as a whole."""
    entries, state, entry, left, keep = [], "before", None, 0, False
    for line in lines:
        separator = line.startswith("--------")
        if state == "before":
            state = "start" if separator else state
        elif state in ("start", "skip"):
            if separator:
                state = "start"
            elif state == "start":
                header = log_header(line)
                if header:
                    entry = (header[0], header[1], header[2], [], [])
                    left, state = header[3], "header"
                else:
                    state = "skip"
        elif state in ("header", "paths"):
            if separator:
                entries.append(entry)
                state = "start"
            elif line.startswith("Changed paths"):
                state = "paths"
            elif state == "paths" and len(line) >= 5 and line.startswith("   ") and line[3] != " " and line[4] == " ":
                path = log_path(line, branch)
                if path:
                    entry[4].append(path)
            elif not line.strip():
                keep = state == "paths"
                state = "message" if left else "after"
        elif state == "message":
            if keep and line.strip():
                entry[3].append(line)
            left -= 1
            state = "after" if left == 0 else state
        elif state == "after":
            if separator:
                entries.append(entry)
                state = "start"
            elif keep and line.strip():
                entry[3].append(line)
    # The reader joins the lines' bytes (svn's messages are UTF-8, so the pieces never split a character).
    return [(r, a, d, _bytes("".join(m)).decode("utf-8", "surrogateescape"), p) for r, a, d, m, p in entries]


def _bytes(text):
    return text.encode("utf-8", "surrogateescape")


def summary_paths(text):
    """(path, state) of every changed file of "svn diff --summarize --xml", as xml.etree reads it;
    ET.ParseError for a text that is no well-formed document."""
    root = ET.fromstring(text)
    if root.tag != "diff":
        return []
    out = []
    for paths in root:
        if paths.tag != "paths":
            continue
        for path in paths:
            if path.tag != "path" or path.get("kind") != "file":
                continue
            word = path.get("item")
            if word == "none":
                word = path.get("props")
            if word in SUMMARY_STATES:
                out.append((path.text or "", SUMMARY_STATES[word]))
    return out


class _Doctype(Exception):
    pass


def declares_doctype(text):
    """True when expat meets a document type declaration before any error: the reader refuses such a
    document (no entity is read from outside)."""
    def meet(*args):
        raise _Doctype()
    parser = xml.parsers.expat.ParserCreate("utf-8", "}")  # namespaces on, as xml.etree parses
    parser.StartDoctypeDeclHandler = meet
    try:
        parser.Parse(_bytes(text), True)
    except _Doctype:
        return True
    except xml.parsers.expat.ExpatError:
        pass
    return False
