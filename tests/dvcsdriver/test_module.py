"""The module body: what it binds, and that a missing host name fails the import."""
import abc
import logging
import os
import shutil
import subprocess
import sys
import textwrap
import urllib.parse

import pytest

from src import _dvcsdriver, _scmbase


def test_module_binds_stdlib_host_names_and_logger():
    for name in ("os", "re", "sys", "stat", "logging", "tempfile"):
        assert getattr(_dvcsdriver, name) is sys.modules[name]
    assert _dvcsdriver.quote is urllib.parse.quote
    assert _dvcsdriver.logger is logging.getLogger("dvcsdriver")
    for name in ("IVcsBridge", "ScmCommandError", "ScmNetworkError", "Info", "DiffNumInfo"):
        assert getattr(_dvcsdriver, name) is getattr(_scmbase, name)
    assert _dvcsdriver.SubProcController.__module__ == "src.subprocc"
    assert _dvcsdriver.INTERNAL_GIT_HOST is None


def test_class_derives_from_host_base_with_its_metaclass():
    cls = _dvcsdriver.DvcsDriver
    assert cls.__mro__[1] is _scmbase.IVcsBridge
    assert type(cls) is abc.ABCMeta
    assert cls.__module__ == "src._dvcsdriver" and cls.__qualname__ == "DvcsDriver"


def _stage_without(tmp_path, module_name, text_edit):
    """A copy of the staged package whose host module `module_name` is edited by text_edit."""
    src = os.path.dirname(_dvcsdriver.__file__)
    pkg = tmp_path / "src"
    shutil.copytree(src, pkg, ignore=shutil.ignore_patterns("__pycache__"))
    target = pkg / (module_name + ".py")
    if text_edit is None:
        target.unlink()
    else:
        target.write_text(text_edit(target.read_text()))
    return tmp_path


@pytest.mark.parametrize("module_name, edit", [
    ("_scmbase", lambda text: text + "\ndel ScmNetworkError\n"),
    ("_scmbase", lambda text: text + "\ndel DiffNumInfo\n"),
    ("subprocc", lambda text: text + "\ndel SubProcController\n"),
    ("subprocc", None),
])
def test_import_fails_without_a_host_module_or_name(tmp_path, module_name, edit):
    # Extension modules load once per interpreter: import in a fresh one.
    root = _stage_without(tmp_path, module_name, edit)
    code = textwrap.dedent("""
        import sys
        sys.path.insert(0, sys.argv[1])
        try:
            import src._dvcsdriver
        except ImportError as exc:
            print("ImportError", exc)
        else:
            print("imported")
    """)
    out = subprocess.run([sys.executable, "-c", code, str(root)], capture_output=True, text=True, check=True)
    assert out.stdout.startswith("ImportError"), out.stdout + out.stderr


@pytest.mark.parametrize("patch, expected", [
    # urllib.parse without quote: the name comes from urllib.
    ("del urllib.parse.quote; urllib.quote = len", "quote is len"),
    # Neither has it: the import fails.
    ("del urllib.parse.quote", "ImportError"),
])
def test_quote_falls_back_to_urllib(patch, expected):
    root = os.path.dirname(os.path.dirname(_dvcsdriver.__file__))
    code = textwrap.dedent("""
        import sys, urllib, urllib.parse
        sys.path.insert(0, sys.argv[1])
        %s
        try:
            import src._dvcsdriver as m
        except ImportError:
            print("ImportError")
        else:
            print("quote is len" if m.quote is len else "quote is other")
    """) % patch
    out = subprocess.run([sys.executable, "-c", code, root], capture_output=True, text=True, check=True)
    assert out.stdout.strip() == expected, out.stdout + out.stderr


def test_help_shows_each_public_method_with_its_parameters_and_a_one_line_summary():
    import inspect
    import pydoc
    cls = _dvcsdriver.DvcsDriver
    text = pydoc.render_doc(cls, renderer=pydoc.plaintext)
    public = [n for n in vars(cls) if not n.startswith("_")]
    assert len(public) > 40
    for name in public:
        member = vars(cls)[name]
        if isinstance(member, property):
            assert member.__doc__ and "\n" not in member.__doc__.strip(), name
            continue
        signature, _, doc = member.__doc__.partition("\n")
        assert signature.startswith("%s(self" % name), name
        summary = doc.strip().partition("\n")[0]
        assert summary.endswith((".", ")")), name
        assert summary in text, name
    # The constructor binds its own arguments; help() shows its parameters all the same.
    assert str(inspect.signature(cls.__init__)).startswith("(self, parmes, *, ssh_file=None, port=22,")
    checkout = vars(cls)["checkout"].__doc__.partition("\n")[0]
    assert [p.split(":")[0].strip() for p in checkout[len("checkout("):].split(",")] == [
        "self", "revision", "callback", "enable_submodules", "enable_lfs", "interval"]
