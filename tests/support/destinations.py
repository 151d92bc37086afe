"""Destinations of every kind for a call that writes a file to a path (get_file of both drivers). The
call changes only the content of what the path names, as a shell redirection would: the kind, mode,
owner and links of the destination stay, and a failed call leaves it as it was.

    @pytest.mark.parametrize("kind", KINDS)
    def test_...(kind, tmp_path):
        check_destination(kind, tmp_path / "dest", b"<new content>", write=lambda p: <call>,
                          fail=lambda p: <call that raises error>, error=<its kind>)

Also: a FIFO whose reader comes late or never (`check_fifo_reader`), a small file system that a write
in place fills (`check_full_disk`) or the tool itself fills (`check_tool_fills_disk`); what the tool
writes stays the call's own: interferences with it right after the run (`check_interference`,
`check_call_directory_renamed`, `check_link_planted_at_target`), and a tool that looks at where it
wrote (`check_tool_output_is_private`); every spelling of a target names the file the shell would
write (`check_spelling`, `check_trailing_slash`).
"""
import contextlib
import errno
import json
import os
import shutil
import stat
import subprocess
import sys
import threading
import time
import uuid

import pytest

OLD = b"old content\n"
UMASK = 0o027  # a plain create gives 0640, unlike any mode below
PLAIN_CREATE = 0o666 & ~UMASK
OTHER_OWNER = (4321, 4322)  # given to files where the test may chown (as root)


def old_file(path, mode, owner=None):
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
    path = old_file(root / "out.txt", 0o600, OTHER_OWNER)
    owner = _owner(path)
    return path, lambda new: _assert_file(path, new, 0o600, owner)


def group_file(root):
    path = old_file(root / "out.txt", 0o664)
    owner = _owner(path)
    return path, lambda new: _assert_file(path, new, 0o664, owner)


def hard_link(root):
    path = old_file(root / "out.txt", 0o644, OTHER_OWNER)
    os.link(path, root / "other name")
    ino, owner = path.stat().st_ino, _owner(path)

    def check(new):
        assert path.stat().st_ino == ino and path.stat().st_nlink == 2
        assert (root / "other name").read_bytes() == new
        _assert_file(path, new, 0o644, owner)
    return path, check


def symlink(root):
    # out.txt -> elsewhere/hop -> real.txt: a chain, the second link relative to its own directory.
    real = old_file(root / "elsewhere" / "real.txt", 0o600, OTHER_OWNER)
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
    # A twin of /dev/full: every write fails with ENOSPC, so the call shows whether it wrote at all.
    root.mkdir(parents=True)
    path = root / "full"
    try:
        os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, 7))
        os.close(os.open(path, os.O_WRONLY))
    except PermissionError:
        pytest.skip("no device node can be made or opened here")

    def check(new):
        st = os.lstat(path)
        assert stat.S_ISCHR(st.st_mode) and st.st_rdev == os.makedev(1, 7)
    return path, check


KINDS = {"0600": private_file, "0664": group_file, "hard link": hard_link, "symlink": symlink,
         "dangling symlink": dangling_symlink, "fifo": fifo, "device": device}
# What writing into a kind raises where the kind itself refuses the content.
WRITE_ERRORS = {"device": errno.ENOSPC}


def tree(root):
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
    (a FIFO's reader gets nothing, a device is not written), write(path) must put `new` into what it
    names and keep the rest (a device's own error names the path); no temporary file stays."""
    path, check = KINDS[kind](root)
    old = os.umask(UMASK)
    try:
        before = tree(root)
        with pytest.raises(error):
            fail(str(path))
        assert tree(root) == before
        if kind in WRITE_ERRORS:
            with pytest.raises(OSError) as info:
                write(str(path))
            assert (info.value.errno, info.value.filename) == (WRITE_ERRORS[kind], str(path))
        else:
            write(str(path))
    finally:
        os.umask(old)
    check(new)
    assert not temporary_files(root)


def temporary_files(root):
    return [name for name in tree(root) if os.path.basename(name).startswith(".tmp-")]


def check_fifo_reader(root, delay, write, new, error):
    """write(path, interval=1) into a FIFO whose reader opens it `delay` seconds later: a late reader
    gets `new`; with none (delay None) the call raises `error` naming the path once the interval passed.
    The FIFO stays and no temporary file does."""
    root.mkdir(parents=True, exist_ok=True)
    path = root / "pipe"
    os.mkfifo(path)
    got = []

    def read():
        time.sleep(delay)
        with open(path, "rb") as f:
            got.append(f.read())
    reader = threading.Thread(target=read, daemon=True)
    started = time.monotonic()
    if delay is None:
        with pytest.raises(error) as info:
            write(str(path), 1)
        assert str(info.value) == "no reader opened '%s' within 1 s" % path
        assert 1 <= time.monotonic() - started < 10
    else:
        reader.start()
        write(str(path), 1)
        reader.join(10)
        assert got == [new]
    assert stat.S_ISFIFO(os.lstat(path).st_mode) and not temporary_files(root)


@contextlib.contextmanager
def small_disk(root, size="256k"):
    """A tmpfs of `size` mounted at root (made here) for the block; skips where no mount can be made."""
    root.mkdir(parents=True)
    made = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", str(root)],
                          capture_output=True, text=True)
    if made.returncode != 0:
        pytest.skip("no tmpfs can be mounted here: " + made.stderr.strip())
    try:
        yield root
    finally:
        subprocess.run(["umount", "-l", str(root)], check=True)


# What the repository of a full-disk test holds: write(path, name) writes one of them to path.
DISK_FILES = {"big.bin": bytes(range(256)) * 640, "small.txt": b"small\n"}  # 160 KiB and 6 bytes


def check_full_disk(root, write):
    """A hard-linked 40,000-byte file on a 256 KiB file system: write(path, "big.bin") must raise ENOSPC
    naming the path with the old content whole under both names; write(path, "small.txt") must put the
    small file into the one inode."""
    with small_disk(root / "disk") as disk:
        path, other = disk / "out.txt", disk / "other name"
        old = b"o" * 40000
        path.write_bytes(old)
        os.link(path, other)
        with pytest.raises(OSError) as info:
            write(str(path), "big.bin")
        assert (info.value.errno, info.value.filename) == (errno.ENOSPC, str(path))
        assert path.read_bytes() == old and other.read_bytes() == old
        write(str(path), "small.txt")
        assert path.read_bytes() == other.read_bytes() == DISK_FILES["small.txt"]
        assert path.stat().st_ino == other.stat().st_ino and path.stat().st_nlink == 2
        assert not temporary_files(disk)



# What the tool writes stays the call's own: a directory of the call's own beside the target (or in the
# temporary directory), removed on every way out.

def call_directories(root):
    return sorted(p for p in root.iterdir() if p.name.startswith(".tmp-"))


def after_each_run(monkeypatch, module, act):
    """The module's runner stand-in, with act() called once each run ended, before the call goes on."""
    from src.subprocc import SubProcController

    class Hooked(SubProcController):
        def wait(self):
            status = super().wait()
            act()
            return status
    monkeypatch.setattr(module, "SubProcController", Hooked)


def _fifo_for_the_tools_file(call_dir):
    os.unlink(call_dir / "content")
    os.mkfifo(call_dir / "content")


def _someone_elses_file(call_dir):
    os.chown(call_dir / "content", *OTHER_OWNER)


def _tools_file_gone(call_dir):
    os.unlink(call_dir / "content")


def _interrupt(call_dir):
    raise KeyboardInterrupt


# Done to what the tool made right after its run: what the call then raises (None: the driver's
# error kind) and the words its message holds beside the path.
INTERFERENCES = {
    "tool's file swapped for a FIFO": (_fifo_for_the_tools_file, None, "is a FIFO"),
    "tool's file given to someone else": (_someone_elses_file, None, "not this process's own file"),
    "tool's file gone": (_tools_file_gone, None, "wrote nothing"),
    "interrupted": (_interrupt, KeyboardInterrupt, None),
}


def check_interference(interference, kind, root, monkeypatch, module, write, error):
    """A destination of `kind` ("0600": renamed over; "hard link": written in place) below root; right
    after the tool's run the interference is done in the call's directory. write(path, interval=60)
    must raise within seconds (a FIFO is never opened for its writer), the destination as it was and
    no call directory left."""
    act, raised, words = INTERFERENCES[interference]
    if act is _someone_elses_file and os.geteuid() != 0:
        pytest.skip("only root can give a file away")
    path, _ = KINDS[kind](root)
    before = tree(root)
    after_each_run(monkeypatch, module, lambda: [act(d) for d in call_directories(root)])
    started = time.monotonic()
    with pytest.raises(raised or error) as info:
        write(str(path), 60)
    assert time.monotonic() - started < 20
    if words:
        assert words in str(info.value) and "'%s'" % path in str(info.value)
        assert ".tmp-" not in str(info.value)
    assert tree(root) == before


def check_call_directory_renamed(kind, root, monkeypatch, module, write, new):
    """Right after the run the call's directory is renamed and another directory, holding a FIFO named
    as the tool's file, is made under its name: the call still takes the tool's own file (it holds its
    directory open) and leaves both directories as they are but for the tool's file."""
    path, check = KINDS[kind](root)
    moved = root / "moved away"

    def swap():
        for call_dir in call_directories(root):
            call_dir.rename(moved)
            call_dir.mkdir()
            os.mkfifo(call_dir / "content")
    after_each_run(monkeypatch, module, swap)
    write(str(path), 60)
    check(new)
    (impostor,) = call_directories(root)
    assert os.listdir(moved) == [] and stat.S_ISFIFO(os.lstat(impostor / "content").st_mode)


def check_link_planted_at_target(existing, root, monkeypatch, module, write, error):
    """While the tool runs, the target (an existing 0600 file, or none) is made a symbolic link to
    another file: the call refuses, naming the path; the link stays and the file it points to is
    untouched."""
    root.mkdir(parents=True)
    path, victim = root / "out.txt", old_file(root / "victim.txt", 0o600)
    if existing:
        old_file(path, 0o600)

    def plant():
        if call_directories(root) and not path.is_symlink():
            if path.exists():
                path.unlink()
            path.symlink_to(victim.name)
    after_each_run(monkeypatch, module, plant)
    with pytest.raises(error) as info:
        write(str(path), 60)
    assert "'%s'" % path in str(info.value)
    assert os.readlink(path) == victim.name and victim.read_bytes() == OLD
    assert not call_directories(root)


def _chain(error):
    while error is not None:
        yield error
        error = error.__cause__ or error.__context__


def with_dot(path):
    """The path spelled with a "./" before its last name."""
    return "%s/./%s" % (path.parent, path.name)


def check_tool_fills_disk(root, write, spelled=str):
    """A 0600 file on a 128 KiB file system: write(to_path, "big.bin") (160 KiB) fails in the tool itself
    and must raise OSError(ENOSPC) naming to_path (the file spelled as spelled(path) gives it, a path or
    a directory to export into), the disk as it was (no file of the tool's left). No message in the
    chain of errors names a path in the call's directory."""
    with small_disk(root / "disk", "128k") as disk:
        path = old_file(disk / "out.txt", 0o600)
        to_path = spelled(path)
        before = tree(disk)
        with pytest.raises(OSError) as info:
            write(to_path, "big.bin")
        assert (info.value.errno, info.value.filename) == (errno.ENOSPC, to_path)
        assert tree(disk) == before
        for error in _chain(info.value):
            assert ".tmp-" not in str(error), error


# A tool first on PATH that runs the real one, then reports as JSON what it wrote: the mode and owner
# of the directory it wrote into, and what lies beside that directory.
_LOOKING_TOOL = """#!%(python)s
import json, os, subprocess, sys
status = subprocess.call([%(real)r] + sys.argv[1:])
if sys.argv[1:2] == ["export"]:
    written = sys.argv[3][:-1] if sys.argv[3].endswith("@") else sys.argv[3]  # export <source> <target>
elif sys.argv[1:2] == ["show"] and os.path.isfile("/proc/self/fd/1"):
    written = os.readlink("/proc/self/fd/1")
else:
    sys.exit(status)
into = os.path.dirname(written)
st = os.stat(into)
with open(%(log)r, "a") as log:
    log.write(json.dumps({"mode": st.st_mode & 0o7777, "uid": st.st_uid, "into": os.path.basename(into),
                          "beside": sorted(os.listdir(os.path.dirname(into)))}) + "\\n")
sys.exit(status)
"""


def check_tool_output_is_private(tool, root, monkeypatch, write):
    """write(path) with a `tool` first on PATH that looks at what it wrote: a directory of 0700, the
    process's own, beside the target and nothing else there (a new and an existing target)."""
    real = shutil.which(tool)
    bin_dir, log = root / "bin", root / "seen.jsonl"
    bin_dir.mkdir(parents=True)
    (bin_dir / tool).write_text(_LOOKING_TOOL % {"python": sys.executable, "real": real, "log": str(log)})
    (bin_dir / tool).chmod(0o755)
    monkeypatch.setenv("PATH", "%s:%s" % (bin_dir, os.environ["PATH"]))
    dest = root / "dest"
    dest.mkdir()
    write(str(dest / "out.txt"))
    old_file(dest / "out.txt", 0o600)
    write(str(dest / "out.txt"))
    seen = [json.loads(line) for line in log.read_text().splitlines()]
    assert len(seen) == 2
    for one, beside in zip(seen, ([], ["out.txt"])):
        assert (one["mode"], one["uid"]) == (0o700, os.geteuid())
        assert one["into"].startswith(".tmp-") and one["beside"] == sorted(beside + [one["into"]])
    assert os.listdir(dest) == ["out.txt"]


# Spellings of a target: what the call is given, below a small file system, and the file the shell's
# redirection opens for it. NAME is unique to the run, so that a call that wrote from the root instead
# is seen there (and its file removed).
SPELLINGS = {
    "doubled slash": ("d//NAME", "d/NAME"),
    "tripled slash": ("d///NAME", "d/NAME"),
    "dot": ("d/./NAME", "d/NAME"),
    "dot-dot": ("d/sub/../NAME", "d/NAME"),
    "dot-dot after a linked directory": ("d/deep/../NAME", "e/NAME"),  # d/deep -> ../e/deep
    "link whose text holds //": ("slashes", "d/NAME"),                # slashes -> d//NAME
    "link whose text holds ./ and ..": ("dots", "e/NAME"),            # dots -> d/deep/..//./NAME
}
# How the call takes the target: renamed over a regular file, written into a file with a second name,
# or created.
WAYS = ("renamed over", "written in place", "created")


def _spelling_tree(disk, name):
    for sub in ("d/sub", "e/deep"):
        (disk / sub).mkdir(parents=True)
    (disk / "d" / "deep").symlink_to("../e/deep")
    (disk / "slashes").symlink_to("d//" + name)
    (disk / "dots").symlink_to("d/deep/..//./" + name)


def check_spelling(spelling, way, root, base, write, new):
    """write(to_path) for the target spelled as `spelling` says, absolute and relative to `base` (the
    directory a relative to_path is taken from), taken the `way` given: the new content arrives in the
    file the spelling names, nothing else on the disk changes, and nothing appears at the root."""
    if os.geteuid() != 0:
        pytest.skip("the target's directory lies on a tmpfs of its own, which only root can mount")
    name = "spelled-%s" % uuid.uuid4().hex
    spelled, named = (text.replace("NAME", name) for text in SPELLINGS[spelling])
    at_root = "/" + name
    umask = os.umask(UMASK)
    with contextlib.ExitStack() as stack:
        stack.callback(os.umask, umask)
        disk = stack.enter_context(small_disk(root / "disk", "1m"))
        _spelling_tree(disk, name)
        target = disk / named
        for to_path in (str(disk) + "/" + spelled, os.path.relpath(disk, base) + "/" + spelled):
            if way != "created":
                old_file(target, 0o600 if way == "renamed over" else 0o644, OTHER_OWNER)
            if way == "written in place":
                os.link(target, disk / "second name")
            before = tree(disk)
            try:
                write(to_path)
                assert not os.path.lexists(at_root), "written from the root: " + to_path
            finally:
                if os.path.lexists(at_root):
                    os.unlink(at_root)
            after = tree(disk)
            got = after.pop(named)
            assert got[-1] == new, to_path
            if way == "created":
                assert named not in before and stat.S_IMODE(got[0]) == PLAIN_CREATE
            else:
                was = before.pop(named)
                assert got[:3] == was[:3]  # mode, owner and group
            if way == "written in place":
                assert got[3] == was[3] and after.pop("second name")[-1] == new
                before.pop("second name")
                os.unlink(disk / "second name")
            assert after == before, to_path
            os.unlink(target)


# A to_path that ends in a slash and names no directory, and what the shell's open refuses it with.
TRAILING_SLASHES = {
    "missing": ("d/NAME/", errno.EISDIR),
    "a regular file": ("d/file/", errno.EISDIR),
    "in a missing directory": ("nodir/NAME/", errno.ENOENT),
}


def check_trailing_slash(case, root, write):
    """write(to_path) raises the shell's OSError naming to_path, nothing written anywhere."""
    spelled, err = TRAILING_SLASHES[case]
    old_file(root / "d" / "file", 0o644)
    to_path = str(root) + "/" + spelled.replace("NAME", "out.txt")
    before = tree(root)
    with pytest.raises(OSError) as info:
        write(to_path)
    assert (info.value.errno, info.value.filename) == (err, to_path)
    assert tree(root) == before
