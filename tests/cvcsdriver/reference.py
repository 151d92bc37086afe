"""The Subversion output readers written plainly in Python (re, str methods, posixpath, xml.etree), as
the oracles the C++ readers are held against: the tests here and the fuzz targets of tests/fuzz. Lines
are str as the runner hands them over (undecodable bytes as lone surrogates)."""
import binascii
import posixpath
import re
import xml.etree.ElementTree as ET
import xml.parsers.expat
import xml.sax
import xml.sax.handler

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


def declares_doctype(text, namespaces=True):
    """True when expat meets a document type declaration before any error: the reader refuses such a
    document (no entity is read from outside). `text` may be the list of pieces a reader is fed: where
    expat reports an error can depend on where a piece ends, so it is fed the same pieces. `namespaces`:
    the reader parses with namespaces on, as xml.etree does (a ":" then counts in names), or off, as
    xml.sax does by default."""
    def meet(*args):
        raise _Doctype()
    parser = xml.parsers.expat.ParserCreate("utf-8", "}" if namespaces else None)
    parser.StartDoctypeDeclHandler = meet
    pieces = [text] if isinstance(text, str) else text
    try:
        for piece in pieces:
            parser.Parse(_bytes(piece), False)
        parser.Parse(b"", True)
    except _Doctype:
        return True
    except xml.parsers.expat.ExpatError:
        pass
    return False


class NoDocument(Exception):
    """A well-formed text that is not the document asked for."""


class _Node:
    def __init__(self, name, attrs):
        self.name, self.attrs, self.children, self.text = name, attrs, [], ""

    def first(self, name):
        return next((c for c in self.children if c.name == name), None)

    def all(self, name):
        return [c for c in self.children if c.name == name]


class _TreeBuilder(xml.sax.handler.ContentHandler):
    def __init__(self):
        super().__init__()
        self.stack, self.root = [], None

    def startElement(self, name, attrs):
        node = _Node(name, dict(attrs))
        if self.stack:
            self.stack[-1].children.append(node)
        else:
            self.root = node
        self.stack.append(node)

    def endElement(self, name):
        self.stack.pop()

    def characters(self, content):
        self.stack[-1].text += content


def _svn_tree(text):
    """The root of a document as svn writes it, read by xml.sax with names as written (svn's XML has no
    namespaces); each node's text is all of its own character data. `text` is the document or a list
    of the pieces it is read in, as they come from svn (expat's error for a bad byte may depend on
    where a piece ends). xml.sax.SAXParseException for a text that is no well-formed document."""
    builder = _TreeBuilder()
    parser = xml.sax.make_parser()
    parser.setContentHandler(builder)
    for piece in [text] if isinstance(text, str) else text or [""]:
        parser.feed(piece)
    parser.close()
    return builder.root


def unversioned_paths(text):
    """The document (or the list of its pieces) of "svn status --xml": the path of every unversioned entry of "svn status --xml" (root "status", its "target" children,
    their "entry" children with a path and a "wc-status" whose item is "unversioned"; svn writes one,
    the last one stands), in document order. NoDocument for another root."""
    root = _svn_tree(text)
    if root.name != "status":
        raise NoDocument("no svn status document")
    out = []
    for target in root.all("target"):
        for entry in target.all("entry"):
            states = entry.all("wc-status")
            if "path" in entry.attrs and states and states[-1].attrs.get("item") == "unversioned":
                out.append(entry.attrs["path"])
    return out


def externals_properties(text):
    """(path, value bytes) of every svn:externals property of "svn propget svn:externals -R --xml" (root
    "properties", its "target" children with their path, their "property" children named
    svn:externals), in document order; an empty text holds none. A value svn wrote in base64 is decoded;
    where it is not well-formed base64 (which svn never writes) the value is None. NoDocument for another
    root."""
    if not text.strip(" \t\r\n"):
        return []
    root = _svn_tree(text)
    if root.name != "properties":
        raise NoDocument("no svn propget document")
    out = []
    for target in root.all("target"):
        for prop in target.all("property"):
            if prop.attrs.get("name") != "svn:externals":
                continue
            if prop.attrs.get("encoding") == "base64":
                try:
                    value = binascii.a2b_base64(re.sub("[ \t\r\n]", "", prop.text), strict_mode=True)
                except (binascii.Error, ValueError):  # ValueError: a character that is not ASCII
                    value = None
            else:
                value = _bytes(prop.text)
            out.append((target.attrs.get("path", ""), value))
    return out


def info_entry(text):
    """(path, revision, url, repository root) of the first entry of "svn info --xml" (root "info", its
    "entry" children; their "url" child and the "root" child of their "repository" child; a missing
    part is ""). NoDocument when there is no entry."""
    root = _svn_tree(text)
    entry = root.first("entry") if root.name == "info" else None
    if entry is None:
        raise NoDocument("no entry")
    url = entry.first("url")
    repository = entry.first("repository")
    repo_root = repository.first("root") if repository else None
    return (entry.attrs.get("path", ""), entry.attrs.get("revision", ""), url.text if url else "",
            repo_root.text if repo_root else "")
