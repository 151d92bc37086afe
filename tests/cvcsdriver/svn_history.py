"""A Subversion repository with a fixed history, loaded from a dump written here.

Authors, dates and messages are fixed, so log, blame and diff outputs are stable:

    r1  alice      /trunk, /branches, a.txt, "my file.txt", "x@y.txt", old.txt, /trunk2/x.txt
    r2  john.doe   a.txt edited; a message with a line of dashes, a header look-alike, a blank line
    r3  (none)     "my file.txt" edited (a commit without author)
    r4  müller     /trunk copied to /branches/b1
    r5  alice      /branches/b1/a.txt edited (another branch only)
    r6  bob        property "color" set on a.txt; /trunk2/x.txt edited in the same commit
    r7  john.doe   sub/c.txt added, old.txt deleted, an empty message

`build_history_repo(directory)` returns the repository path; `HISTORY` lists the revisions as
(author, iso date, message) for the tests.
"""
import os
import pwd
import subprocess
from pathlib import Path

A_V1 = "one\ntwo\nthree\nfour\n"
A_V2 = "one\nTWO\nthree\nfour\nfive\n"
MY_V1 = "blank name\n"
MY_V2 = "blank name\nsecond line\n"
X_V1 = "at sign\n"
T2_V1 = "trunk2\n"
T2_V2 = "trunk2 changed\n"
B1_A = "one\nTWO\nthree on b1\nfour\nfive\n"
C_V1 = "c\n"

MESSAGE_R2 = ("first line\n"
              "------------------------------------------------------------------------\n"
              "r99 | mallory | 2001-01-01 00:00:00 +0000 (Mon, 01 Jan 2001) | 1 line\n"
              "\n"
              "   M /trunk/not-a-path\n"
              "last line")

# (author or None, svn:date, message)
HISTORY = [
    ("alice", "2020-01-01T10:00:00.000000Z", "initial import"),
    ("john.doe", "2020-01-02T11:30:00.000000Z", MESSAGE_R2),
    (None, "2020-01-03T12:00:00.000000Z", "no author here"),
    ("müller", "2020-01-04T13:00:00.000000Z", "branch b1"),
    ("alice", "2020-01-05T14:00:00.000000Z", "edit on b1"),
    ("bob", "2020-01-06T15:00:00.000000Z", "set color\nand touch trunk2"),
    ("john.doe", "2020-01-07T16:00:00.000000Z", ""),
]


def _props(items):
    out = b""
    for key, value in items:
        k, v = key.encode(), value.encode()
        out += b"K %d\n%s\nV %d\n%s\n" % (len(k), k, len(v), v)
    return out + b"PROPS-END\n"


def _revision(number, author, date, message):
    items = []
    if author is not None:
        items.append(("svn:author", author))
    items += [("svn:date", date), ("svn:log", message)]
    props = _props(items)
    return (b"Revision-number: %d\nProp-content-length: %d\nContent-length: %d\n\n" % (number, len(props), len(props))
            + props + b"\n")


def _node(path, kind, action, text=None, props=None, copyfrom=None):
    head = b"Node-path: %s\n" % path.encode()
    if kind:
        head += b"Node-kind: %s\n" % kind.encode()
    head += b"Node-action: %s\n" % action.encode()
    if copyfrom:
        head += b"Node-copyfrom-rev: %d\nNode-copyfrom-path: %s\n" % (copyfrom[1], copyfrom[0].encode())
    if action == "delete":
        return head + b"\n\n"
    prop_bytes = _props(props or []) if (props is not None or text is not None or not copyfrom) else None
    text_bytes = text.encode() if text is not None else None
    length = 0
    if prop_bytes is not None:
        head += b"Prop-content-length: %d\n" % len(prop_bytes)
        length += len(prop_bytes)
    if text_bytes is not None:
        head += b"Text-content-length: %d\n" % len(text_bytes)
        length += len(text_bytes)
    head += b"Content-length: %d\n\n" % length
    return head + (prop_bytes or b"") + (text_bytes or b"") + b"\n\n"


def history_dump():
    """The dump text of the whole history (bytes)."""
    out = b"SVN-fs-dump-format-version: 2\n\nUUID: 6f0c4b52-3c1d-4a43-9d7e-2f1e5a4b0c01\n\n"
    r0 = _props([("svn:date", "2019-12-31T00:00:00.000000Z")])
    out += b"Revision-number: 0\nProp-content-length: %d\nContent-length: %d\n\n" % (len(r0), len(r0)) + r0 + b"\n"
    nodes = {
        1: [_node("trunk", "dir", "add"), _node("branches", "dir", "add"), _node("trunk2", "dir", "add"),
            _node("trunk/a.txt", "file", "add", A_V1), _node("trunk/my file.txt", "file", "add", MY_V1),
            _node("trunk/x@y.txt", "file", "add", X_V1), _node("trunk/old.txt", "file", "add", X_V1),
            _node("trunk2/x.txt", "file", "add", T2_V1)],
        2: [_node("trunk/a.txt", "file", "change", A_V2)],
        3: [_node("trunk/my file.txt", "file", "change", MY_V2)],
        4: [_node("branches/b1", "dir", "add", copyfrom=("trunk", 3))],
        5: [_node("branches/b1/a.txt", "file", "change", B1_A)],
        6: [_node("trunk/a.txt", "file", "change", props=[("color", "blue")]),
            _node("trunk2/x.txt", "file", "change", T2_V2)],
        7: [_node("trunk/sub", "dir", "add"), _node("trunk/sub/c.txt", "file", "add", C_V1),
            _node("trunk/old.txt", None, "delete")],
    }
    for number, (author, date, message) in enumerate(HISTORY, start=1):
        out += _revision(number, author, date, message)
        for node in nodes[number]:
            out += node
    return out


def build_history_repo(directory, name="repo"):
    """Creates the repository `name` under `directory` and returns its path."""
    repo = Path(directory) / name
    subprocess.run(["svnadmin", "create", str(repo)], check=True)
    subprocess.run(["svnadmin", "load", "-q", str(repo)], input=history_dump(), check=True,
                   stdout=subprocess.DEVNULL)
    return repo


# ---- fixtures (import them into a test module to use them) ------------------------------------------
import pytest  # noqa: E402


@pytest.fixture(scope="session")
def history_url(tmp_path_factory):
    """file:// URL of the root of a session repository with HISTORY (read-only for tests)."""
    return "file://" + str(build_history_repo(tmp_path_factory.mktemp("svn_history")))


@pytest.fixture(scope="session")
def history_http_url(svn_httpd):
    """http URL (Basic auth: svn_httpd.user / .password) of the root of a repository with HISTORY."""
    url = svn_httpd.url_for("history")
    if (svn_httpd.repos / "history").exists():  # test modules that import this fixture share the repository
        return url
    repo = build_history_repo(svn_httpd.repos, "history")
    if os.geteuid() == 0:
        owner = pwd.getpwnam("www-data")
        for base, dirs, names in os.walk(repo):
            for entry in [base] + [os.path.join(base, n) for n in dirs + names]:
                os.chown(entry, owner.pw_uid, owner.pw_gid)
    return url


@pytest.fixture
def history_wc(history_url, make_driver, tmp_path):
    """A driver for /trunk of the history repository with a fresh working copy at revision 7."""
    wc = tmp_path / "hwc"
    subprocess.run(["svn", "checkout", "-q", history_url + "/trunk", str(wc)], check=True)
    return make_driver(history_url + "/trunk", dst=str(wc))
