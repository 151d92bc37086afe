"""The stand-in SCM base types: records, exceptions and the base-class path helpers."""
import os

import pytest

from src import _scmbase as base


class Bridge(base.IVcsBridge):
    def __init__(self, parmes, working_path):
        super().__init__(parmes)
        self._working_path = working_path


def test_records_by_position_or_keyword_compare_and_show():
    info = base.Info("u", "abc", 1.5, "me", "main")
    assert info == base.Info(url="u", commit_revision="abc", commit_time=1.5,
                             commit_author="me", branch="main")
    assert info != base.Info("u", "abd", 1.5, "me", "main") and bool(info)
    assert base.DiffPath("a", "add") != base.SubmoduleInfo("a", "add", None)
    assert repr(base.DiffPath(["a", "b"], "rename")) == "DiffPath(path=['a', 'b'], state='rename')"
    for bad in (lambda: base.BlameInfo("a", "e", "r"), lambda: base.DiffInfo(add=[], delete=[], x=1),
                lambda: base.DiffNumInfo("p", 1, 2, path="q")):
        with pytest.raises(TypeError):
            bad()


def test_exceptions_carry_their_message():
    kinds = [base.ScmNetworkError, base.ScmAuthFailedError, base.ScmSSHKeyNotFoundError,
             base.ScmSSHKeyInvalidError, base.ScmRevisionNotFoundError,
             base.ScmNotFoundOrNoPermError, base.ScmPathNotExistError,
             base.ScmBranchNotExistError, base.ScmRepoInvalidError]
    for kind in kinds:
        with pytest.raises(base.ScmCommandError, match="^boom$"):
            raise kind("boom")
    with pytest.raises(base.ScmCommandError):
        raise base.ScmVersionUnSupportError


def test_driver_class_built_from_the_metaclass():
    cls = type(base.IVcsBridge)("Driver", (base.IVcsBridge,), {})
    parmes = base.ScmParmes(url="https://h/r.git", dst="/wc")
    assert cls(parmes).parmes._asdict()["password"] is None


@pytest.mark.parametrize("method, path, expected", [
    ("get_rel_path_with_src_root", "/wc/a/b", "a/b"),
    ("get_rel_path_with_src_root", "a/b", "a/b"),
    ("get_abs_path_with_src_root", "a/b", "/wc/a/b"),
    ("get_abs_path_with_src_root", "/x/y", "/x/y"),
    ("check_path_start_with_src_root", "/wc/a", True),
    ("check_path_start_with_src_root", "/wc", True),
    ("check_path_start_with_src_root", "/wc2/a", False),
    ("check_path_start_with_src_root", "a", False),
    ("__convert_base_type__", "12", 12),
    ("__convert_base_type__", "007", "007"),
    ("__convert_base_type__", "1_000", "1_000"),
    ("__convert_base_type__", "2024-01-02 10:00:00", "2024-01-02 10:00:00"),
])
def test_path_helpers_and_conversion(method, path, expected):
    assert getattr(Bridge(None, "/wc"), method)(path) == expected


def test_remove_path_deletes_the_tree_but_not_what_links_point_to(tmp_path):
    outside = tmp_path / "outside"
    outside.mkdir()
    (outside / "keep").write_text("x")
    tree = tmp_path / "wc"
    (tree / ".git" / "objects").mkdir(parents=True)
    packed = tree / ".git" / "objects" / "pack"
    packed.write_text("data")
    packed.chmod(0o444)
    (tree / "link").symlink_to(outside)
    link = tmp_path / "wc-link"
    link.symlink_to(outside)
    bridge = Bridge(None, str(tree))
    for path in (tree, link, tmp_path / "missing", None):
        bridge._remove_path(str(path) if path else path)
    assert not os.path.lexists(tree) and not os.path.lexists(link)
    assert (outside / "keep").read_text() == "x"
