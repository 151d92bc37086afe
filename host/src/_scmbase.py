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


def _record(name, fields, doc):
    """A small record type: built by position or keyword, every field required,
    read and set by attribute, equal to a record of the same type and fields."""
    fields = tuple(fields)

    def __init__(self, *args, **kwargs):
        if len(args) > len(fields):
            raise TypeError("%s takes %d fields, %d given" % (name, len(fields), len(args)))
        values = dict(zip(fields, args))
        for key, value in kwargs.items():
            if key not in fields:
                raise TypeError("%s has no field %r" % (name, key))
            if key in values:
                raise TypeError("%s got field %r twice" % (name, key))
            values[key] = value
        missing = [f for f in fields if f not in values]
        if missing:
            raise TypeError("%s is missing %s" % (name, ", ".join(missing)))
        for key in fields:
            setattr(self, key, values[key])

    def __eq__(self, other):
        if type(other) is not type(self):
            return NotImplemented
        return all(getattr(self, f) == getattr(other, f) for f in fields)

    def __repr__(self):
        return "%s(%s)" % (name, ", ".join("%s=%r" % (f, getattr(self, f)) for f in fields))

    def _asdict(self):
        return {f: getattr(self, f) for f in fields}

    namespace = {"__slots__": fields, "_fields": fields, "__doc__": doc, "__init__": __init__,
                 "__eq__": __eq__, "__hash__": None, "__repr__": __repr__, "_asdict": _asdict}
    return type(name, (object,), namespace)


Info = _record("Info", ["url", "commit_revision", "commit_time", "commit_author", "branch"],
               "Repository info of a working copy.")
LogInfo = _record("LogInfo", ["author", "email", "timestamp", "message", "revision", "changed_paths"],
                  "One commit; changed_paths is a list of DiffPath.")
DiffPath = _record("DiffPath", ["path", "state"],
                   "One changed path; for the state \"rename\" the path is [old, new].")
SubmoduleInfo = _record("SubmoduleInfo", ["url", "revision", "path"], "One submodule.")
BlameInfo = _record("BlameInfo", ["author", "email", "revision", "timestamp"],
                    "The last change of one source line.")
DiffInfo = _record("DiffInfo", ["add", "delete"], "Added and deleted line numbers of one file.")
DiffNumInfo = _record("DiffNumInfo", ["path", "add_num", "del_num"],
                      "Added and deleted line counts of one file in one commit.")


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
