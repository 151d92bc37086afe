"""CvcsDriver construction: fields, keywords, the key-file check and the ssh tunnel option."""
import os
import shlex

import pytest

from src._scmbase import ScmParmes, ScmCommandError, ScmSSHKeyNotFoundError


def test_defaults(cvcs, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    parmes = ScmParmes(url="file:///r", dst="wc", username="u", password="p")
    d = cvcs.CvcsDriver(parmes)
    assert d.parmes is parmes and d.parmes_dict == parmes._asdict() and isinstance(d.parmes_dict, dict)
    assert (d.print_enable, d.stdout_filepath, d.stderr_filepath) == (
        False, "cvcsdriver_stdout.log", "cvcsdriver_stderr.log")
    assert d._working_path == str(tmp_path / "wc")
    assert (d._ssh_file, d._port, d.trust_server_cert, d.ssh_strict_host_key_checking, d._ssh_auth_cmd) == (
        None, 22, False, "yes", None)
    assert d.scm_dir == d._working_path
    assert isinstance(d, cvcs.IVcsBridge) and type(d).__module__ == cvcs.__name__


def test_keywords_stored_unchanged(cvcs, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    d = cvcs.CvcsDriver(parmes=ScmParmes(url="", dst=""), print_enable=1, stdout_filepath=None,
                        stderr_filepath="e.log", ssh_file="", port=None, trust_server_cert=None,
                        ssh_strict_host_key_checking=None, unknown_keyword=object())
    assert (d.print_enable, d.stdout_filepath, d.stderr_filepath, d._ssh_file, d._port) == (1, None, "e.log", "", None)
    assert d.trust_server_cert is None and d.ssh_strict_host_key_checking is None and d._ssh_auth_cmd is None
    assert d._working_path == str(tmp_path)          # dst "" is the current directory
    assert cvcs.CvcsDriver(ScmParmes(dst=None))._working_path is None


def test_missing_key_file_fails_even_with_credentials(cvcs, tmp_path):
    missing = str(tmp_path / "no_key")
    with pytest.raises(ScmSSHKeyNotFoundError) as err:
        cvcs.CvcsDriver(ScmParmes(url="svn+ssh://h/r", username="u", password="s3cret-pw"), ssh_file=missing)
    assert str(err.value) == "SSH key file does not exist: %s" % missing


SECRET_PARMES = ScmParmes(url="http://u:s3cret-url@h/r", dst="wc", username="u", password="s3cret-pw")


@pytest.mark.parametrize("args, keywords, message", [
    ((SECRET_PARMES, False), {}, "takes 2 positional arguments but 3 were given"),
    ((), {}, "missing 1 required positional argument: 'parmes'"),
    ((), {"parms": SECRET_PARMES}, "missing 1 required positional argument: 'parmes'"),  # misspelt keyword
    ((SECRET_PARMES,), {"parmes": SECRET_PARMES}, "got multiple values for argument 'parmes'"),
])
def test_wrong_arguments_keep_the_account_out_of_the_error(cvcs, args, keywords, message):
    with pytest.raises(TypeError) as err:
        cvcs.CvcsDriver(*args, **keywords)
    assert str(err.value) == "CvcsDriver.__init__() " + message


@pytest.fixture
def key(tmp_path):
    path = tmp_path / "keys" / "id key"
    path.parent.mkdir()
    path.write_text("k")
    return str(path)


@pytest.mark.parametrize("keywords, tunnel", [
    ({}, 'ssh -p 22 -o StrictHostKeyChecking=yes -o ControlMaster=no -o ControlPath=none -i {key} -q '),
    ({"port": "2222", "ssh_strict_host_key_checking": "no"}, 'ssh -p 2222 -o StrictHostKeyChecking=no -o ControlMaster=no -o ControlPath=none -i {key} -q '),
    ({"port": 65535, "ssh_strict_host_key_checking": "accept new"},
     'ssh -p 65535 -o "StrictHostKeyChecking=accept new" -o ControlMaster=no -o ControlPath=none -i {key} -q '),
])
def test_tunnel_option(cvcs, tmp_path, keywords, tunnel):
    plain = tmp_path / "id_plain"
    plain.write_text("k")
    d = cvcs.CvcsDriver(ScmParmes(url="svn+ssh://h/r"), ssh_file=str(plain), **keywords)
    assert shlex.split(d._ssh_auth_cmd) == ["--config-option=config:tunnels:ssh=" + tunnel.format(key=plain)]


def test_tunnel_key_with_blank_and_quote_is_one_word(cvcs, tmp_path):
    key = tmp_path / 'k "ey'
    key.write_text("k")
    d = cvcs.CvcsDriver(ScmParmes(url="svn+ssh://h/r"), ssh_file=str(key))
    # one shell word; inside it svn reads the key as one word: "<dir>/k \"ey"
    inner = 'ssh -p 22 -o StrictHostKeyChecking=yes -o ControlMaster=no -o ControlPath=none -i "%s/k \\"ey" -q ' % tmp_path
    assert shlex.split(d._ssh_auth_cmd) == ["--config-option=config:tunnels:ssh=" + inner]


@pytest.mark.parametrize("port", [0, 65536, -1, "22a", " 22", "", None, True, 22.0, "99999", 2 ** 64 + 22,
                                  -2 ** 70])
def test_invalid_port_refused(cvcs, key, port):
    with pytest.raises(ScmCommandError, match="invalid ssh port"):
        cvcs.CvcsDriver(ScmParmes(url="svn+ssh://h/r"), ssh_file=key, port=port)


def test_port_unchecked_without_key(cvcs):
    assert cvcs.CvcsDriver(ScmParmes(url="svn://h/r"), port="nonsense")._ssh_auth_cmd is None


def test_key_path_separators_made_forward(cvcs, key, monkeypatch):
    # On Windows the separator is "\\"; simulate it on the module's os.
    class FakeOs:
        sep = "\\"
        path = os.path
        environ = os.environ
    monkeypatch.setattr(cvcs, "os", FakeOs)
    windows_style = key.replace("/", "\\")
    monkeypatch.setattr(FakeOs, "path", type("P", (), {"exists": staticmethod(lambda p: p == key),
                                                       "abspath": staticmethod(os.path.abspath)}))
    d = cvcs.CvcsDriver(ScmParmes(url="svn+ssh://h/r"), ssh_file=windows_style)
    assert d._ssh_file == key
