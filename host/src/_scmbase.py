"""Stand-in of the host's SCM base types: the driver base class, the parameter
record, the result records and the exception family.

Test and demo equipment only: a real host brings its own module.
"""
import abc
import collections
import os
import re
import shutil
import stat

# Parameter record of a driver; the drivers read it through _asdict().
ScmParmes = collections.namedtuple(
    "ScmParmes", ["url", "dst", "username", "password"], defaults=("", None, None, None))


class IVcsBridge(metaclass=abc.ABCMeta):
    """Base class of the drivers; `_working_path` (set by a driver) is the source root."""

    def __init__(self, parmes):
        self.parmes = parmes

    def _src_root(self):
        return getattr(self, "_working_path", None)

    def get_abs_path_with_src_root(self, path):
        """Absolute path of `path`, which is absolute or relative to the source root."""
        root = self._src_root()
        if os.path.isabs(path) or not root:
            return os.path.abspath(path)
        return os.path.join(root, path)

    def get_rel_path_with_src_root(self, path):
        """Path of `path` (absolute or relative to the source root) relative to the source root."""
        root = self._src_root()
        if not root:
            return path
        return os.path.relpath(self.get_abs_path_with_src_root(path), root)

    def check_path_start_with_src_root(self, path):
        """True when `path` is the source root or lies below it (whole path components only)."""
        root = self._src_root()
        if not root or not path:
            return False
        root = root.rstrip(os.sep)
        return path == root or path.startswith(root + os.sep)

    def _remove_path(self, path):
        """Delete the source tree at `path`; a symlink is removed itself, never followed."""
        if not path or not os.path.lexists(path):
            return
        if os.path.islink(path) or not os.path.isdir(path):
            os.unlink(path)
            return
        shutil.rmtree(path, onerror=_make_writable_and_retry)

    def __convert_base_type__(self, value):
        """An integer for a text that spells one exactly (str() gives the text back), else the value."""
        if isinstance(value, str) and _INTEGER.fullmatch(value) and str(int(value)) == value:
            return int(value)
        return value


_INTEGER = re.compile(r"-?[0-9]+")


def _make_writable_and_retry(func, path, _exc_info):
    # git keeps its object files read-only, which some platforms refuse to delete.
    os.chmod(path, stat.S_IWRITE | stat.S_IREAD)
    func(path)


class _Record:
    """A small record: built by position or keyword with every field given, read and set by
    attribute, equal to a record of the same type and fields, always true."""
    __slots__ = ()
    _fields = ()
    __hash__ = None

    def __eq__(self, other):
        if type(other) is not type(self):
            return NotImplemented
        return all(getattr(self, f) == getattr(other, f) for f in self._fields)

    def __repr__(self):
        return "%s(%s)" % (type(self).__name__, ", ".join("%s=%r" % (f, getattr(self, f)) for f in self._fields))

    def _asdict(self):
        return {f: getattr(self, f) for f in self._fields}


# Plain __init__ signatures keep construction cheap: the drivers build one record per changed path
# or source line, hundreds of thousands in one call.
class Info(_Record):
    """Repository info of a working copy."""
    __slots__ = _fields = ("url", "commit_revision", "commit_time", "commit_author", "branch")

    def __init__(self, url, commit_revision, commit_time, commit_author, branch):
        self.url, self.commit_revision, self.commit_time = url, commit_revision, commit_time
        self.commit_author, self.branch = commit_author, branch


class LogInfo(_Record):
    """One commit; changed_paths is a list of DiffPath."""
    __slots__ = _fields = ("author", "email", "timestamp", "message", "revision", "changed_paths")

    def __init__(self, author, email, timestamp, message, revision, changed_paths):
        self.author, self.email, self.timestamp = author, email, timestamp
        self.message, self.revision, self.changed_paths = message, revision, changed_paths


class DiffPath(_Record):
    """One changed path; for the state "rename" the path is [old, new]."""
    __slots__ = _fields = ("path", "state")

    def __init__(self, path, state):
        self.path, self.state = path, state


class SubmoduleInfo(_Record):
    """One submodule."""
    __slots__ = _fields = ("url", "revision", "path")

    def __init__(self, url, revision, path):
        self.url, self.revision, self.path = url, revision, path


class BlameInfo(_Record):
    """The last change of one source line."""
    __slots__ = _fields = ("author", "email", "revision", "timestamp")

    def __init__(self, author, email, revision, timestamp):
        self.author, self.email, self.revision, self.timestamp = author, email, revision, timestamp


class DiffInfo(_Record):
    """Added and deleted line numbers of one file."""
    __slots__ = _fields = ("add", "delete")

    def __init__(self, add, delete):
        self.add, self.delete = add, delete


class DiffNumInfo(_Record):
    """Added and deleted line counts of one file in one commit."""
    __slots__ = _fields = ("path", "add_num", "del_num")

    def __init__(self, path, add_num, del_num):
        self.path, self.add_num, self.del_num = path, add_num, del_num


class ScmCommandError(Exception):
    """A failed SCM command; str() gives the message it was built with."""


class ScmNetworkError(ScmCommandError):
    pass


class ScmAuthFailedError(ScmCommandError):
    pass


class ScmSSHKeyNotFoundError(ScmCommandError):
    pass


class ScmSSHKeyInvalidError(ScmCommandError):
    pass


class ScmRevisionNotFoundError(ScmCommandError):
    pass


class ScmNotFoundOrNoPermError(ScmCommandError):
    pass


class ScmPathNotExistError(ScmCommandError):
    pass


class ScmBranchNotExistError(ScmCommandError):
    pass


class ScmRepoInvalidError(ScmCommandError):
    pass


class ScmVersionUnSupportError(ScmCommandError):
    """Raised as the class itself, without a message."""
