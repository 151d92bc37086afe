"""Destinations of every kind for a call that writes a file to a path (get_file of both drivers). The
call changes only the content of what the path names, as a shell redirection would: the kind, mode,
owner and links of the destination stay, and a failed call leaves it as it was.

    @pytest.mark.parametrize("kind", KINDS)
    def test_...(kind, tmp_path):
        check_destination(kind, tmp_path / "dest", b"<new content>", write=lambda p: <call>,
                          fail=lambda p: <call that raises error>, error=<its kind>)
"""
import os
import stat
import threading

import pytest

OLD = b"old content\n"
UMASK = 0o027  # a plain create gives 0640, unlike any mode below
PLAIN_CREATE = 0o666 & ~UMASK
OTHER_OWNER = (4321, 4322)  # given to files where the test may chown (as root)


def _file(path, mode, owner=None):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(OLD)
    path.chmod(mode)
    if owner and os.geteuid() == 0:
        os.chown(path, *owner)
    return path


def _owner(path):
    st = os.stat(path)
    return st.st_uid, st.st_gid


def _assert_file(path, new, mode, owner):
    assert path.is_file() and not path.is_symlink(), path
    assert path.read_bytes() == new
    assert stat.S_IMODE(path.stat().st_mode) == mode, oct(path.stat().st_mode)
    assert _owner(path) == owner


def private_file(root):
    path = _file(root / "out.txt", 0o600, OTHER_OWNER)
    owner = _owner(path)
    return path, lambda new: _assert_file(path, new, 0o600, owner)


def group_file(root):
    path = _file(root / "out.txt", 0o664)
    owner = _owner(path)
    return path, lambda new: _assert_file(path, new, 0o664, owner)


def hard_link(root):
    path = _file(root / "out.txt", 0o644)
    os.link(path, root / "other name")
    ino = path.stat().st_ino

    def check(new):
        assert path.stat().st_ino == ino and path.stat().st_nlink == 2
        assert (root / "other name").read_bytes() == new
        _assert_file(path, new, 0o644, _owner(path))
    return path, check


def symlink(root):
    # out.txt -> elsewhere/hop -> real.txt: a chain, the second link relative to its own directory.
    real = _file(root / "elsewhere" / "real.txt", 0o600, OTHER_OWNER)
    owner = _owner(real)
    (root / "elsewhere" / "hop").symlink_to("real.txt")
    (root / "out.txt").symlink_to("elsewhere/hop")

    def check(new):
        assert (root / "out.txt").is_symlink() and os.readlink(root / "out.txt") == "elsewhere/hop"
        assert os.readlink(root / "elsewhere" / "hop") == "real.txt"
        _assert_file(real, new, 0o600, owner)
    return root / "out.txt", check


def dangling_symlink(root):
    (root / "elsewhere").mkdir(parents=True)
    (root / "out.txt").symlink_to("elsewhere/made.txt")

    def check(new):
        assert (root / "out.txt").is_symlink() and os.readlink(root / "out.txt") == "elsewhere/made.txt"
        _assert_file(root / "elsewhere" / "made.txt", new, PLAIN_CREATE, (os.geteuid(), os.getegid()))
    return root / "out.txt", check


def fifo(root):
    root.mkdir(parents=True)
    path = root / "pipe"
    os.mkfifo(path)
    # A writer end held by the test: the reader's open returns at once, and the reader sees the end
    # of the data only when the test lets go of it, so a call that never writes fails, never hangs.
    held = os.open(path, os.O_RDWR)
    got = []
    reader = threading.Thread(target=lambda: got.append(open(path, "rb").read()), daemon=True)
    reader.start()

    def check(new):
        os.close(held)
        reader.join(10)
        assert got == [new]
        assert stat.S_ISFIFO(os.lstat(path).st_mode)
    return path, check


def device(root):
    root.mkdir(parents=True)
    path = root / "null"
    try:
        os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        os.close(os.open(path, os.O_WRONLY))
    except PermissionError:
        pytest.skip("no device node can be made or opened here")

    def check(new):
        st = os.lstat(path)
        assert stat.S_ISCHR(st.st_mode) and st.st_rdev == os.makedev(1, 3)
    return path, check


KINDS = {"0600": private_file, "0664": group_file, "hard link": hard_link, "symlink": symlink,
         "dangling symlink": dangling_symlink, "fifo": fifo, "device": device}
# The kinds a failed call is tried over: a FIFO or a device keeps no state to compare.
REGULAR = {"0600", "0664", "hard link", "symlink", "dangling symlink"}


def _tree(root):
    """Every name below root with its kind, mode, owner, inode, links and content or link text."""
    tree = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames + filenames:
            path = os.path.join(dirpath, name)
            st = os.lstat(path)
            if stat.S_ISLNK(st.st_mode):
                body = os.readlink(path)
            elif stat.S_ISREG(st.st_mode):
                with open(path, "rb") as f:
                    body = f.read()
            else:
                body = None
            tree[os.path.relpath(path, root)] = (st.st_mode, st.st_uid, st.st_gid, st.st_ino, st.st_nlink, body)
    return tree


def check_destination(kind, root, new, write, fail, error):
    """Makes a destination of `kind` below `root`; fail(path) must raise `error` and leave it as it was
    (regular kinds), write(path) must put `new` into what it names and keep the rest; no temporary file
    stays."""
    path, check = KINDS[kind](root)
    old = os.umask(UMASK)
    try:
        if kind in REGULAR:
            before = _tree(root)
            with pytest.raises(error):
                fail(str(path))
            assert _tree(root) == before
        write(str(path))
    finally:
        os.umask(old)
    check(new)
    assert not [name for name in _tree(root) if os.path.basename(name).startswith(".tmp-")]
