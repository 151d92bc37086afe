"""The module body and the class's public shape."""
import inspect
import logging
import subprocess
import sys

import pytest

SIGNATURES = {
    "checkout": "(self, revision=None, callback=None, enable_submodules=True, enable_lfs=True, interval=None, retry_times=3)",
    "update": "(self, revision=None, callback=None, enable_submodules=True, enable_lfs=True, enable_reset=True, "
              "enable_checkout=True, interval=None, retry_times=3)",
    "cleanup": "(self, path=None, interval=180)",
    "_base_checkout": "(self, cmd, callback=None, interval=180)",
    "info": "(self, remote=False, interval=180)",
    "info_by_remote": "(self, interval=180)",
    "info_by_local": "(self, interval=180)",
    "info_by_path": "(self, path, interval=180)",
    "_base_info": "(self, cmd, interval=180)",
    "check_auth": "(self, raise_exception=False, interval=180)",
    "check_auth_with_cache": "(self, interval=180)",
    "can_reuse_by": "(self, scm_url)",
    "_base_error_callback": "(self, line, datadict)",
    "_cmd_error_check": "(self, datadict)",
    "_cmd_error_match": "(self, line)",
    "_convert_str_to_datetime": "(self, datetime_str)",
    "_check_path_prefix": "(self, path)",
}


def signature(fn):
    # pybind11 writes the signature into the first docstring line: name(self: object, a: object = None) -> ...
    first = fn.__doc__.splitlines()[0]
    params = first[first.index("(") + 1:first.rindex(")")].split(", ")
    out = []
    for p in params:
        name, _, rest = p.partition(": ")
        default = rest.partition(" = ")[2]
        out.append(name + ("=" + default if default else ""))
    return "(" + ", ".join(out) + ")"


def test_module_body(cvcs):
    assert cvcs.logger is logging.getLogger("cvcsdriver")
    assert cvcs.ET.__name__ == "xml.etree.ElementTree" and cvcs.quote.__module__ == "urllib.parse"
    for name in ("os", "re", "copy", "time", "locale", "shutil", "logging", "datetime", "IVcsBridge",
                 "ScmCommandError", "Info", "LogInfo", "BlameInfo", "DiffPath", "DiffInfo", "SubProcController"):
        assert hasattr(cvcs, name), name
    assert cvcs.CvcsDriver.__bases__ == (cvcs.IVcsBridge,)
    assert type(cvcs.CvcsDriver) is type(cvcs.IVcsBridge)


@pytest.mark.parametrize("name", sorted(SIGNATURES))
def test_signatures(cvcs, name):
    assert signature(getattr(cvcs.CvcsDriver, name)) == SIGNATURES[name]


def test_properties_are_read_only(make_driver):
    d = make_driver("svn://h/r")
    for name in ("scm_url", "scm_dir", "latest_revision"):
        with pytest.raises(AttributeError):
            setattr(d, name, "x")


def test_missing_host_module_fails_the_import(tmp_path):
    # A package with the driver but no subprocc module beside it.
    import shutil
    from src import _cvcsdriver, _scmbase
    pkg = tmp_path / "src"
    pkg.mkdir()
    (pkg / "__init__.py").write_text("")
    shutil.copy(_cvcsdriver.__file__, pkg)
    shutil.copy(_scmbase.__file__, pkg)
    done = subprocess.run([sys.executable, "-c", "import src._cvcsdriver"], cwd=tmp_path, capture_output=True, text=True)
    assert done.returncode != 0 and ("ImportError" in done.stderr or "ModuleNotFoundError" in done.stderr)
