"""DvcsDriver(parmes, **kwargs): branch, credentials, keyword defaults, working path."""
import re
from urllib.parse import quote

import pytest

from src import _dvcsdriver
from src._scmbase import ScmParmes
from tests.support.argument_errors import assert_same_type_error


@pytest.mark.parametrize("url, expected_url, branch", [
    ("https://host/group/repo.git#dev", "https://host/group/repo.git", "dev"),
    ("https://host/group/repo.git#dev#2", "https://host/group/repo.git", "dev#2"),
    ("https://host/group/repo.git#", "https://host/group/repo.git", ""),
    ("https://host/group/repo.git", "https://host/group/repo.git", "master"),
    ("", "", "master"),
    # A "#" inside the user information is the password's; the branch's "#" comes after it.
    ("https://builder:Tr0ub4dor#3xyzSecret@host/app.git", "https://builder@host/app.git", "master"),
    ("https://builder:Tr0ub4dor#3x?z@host/app.git#dev", "https://builder@host/app.git", "dev"),
    ("https://host/app.git#feat@x", "https://host/app.git", "feat@x"),
    ("https://u:p@host#dev", "https://u@host", "dev"),
])
def test_branch_suffix(make_driver, url, expected_url, branch):
    driver = make_driver(url)
    assert driver.parmes_dict["url"] == expected_url
    assert driver._branch == branch


@pytest.mark.parametrize("username, password", [("user", None), ("user", ""), (None, "pw"), ("", "pw")])
def test_partial_credentials_count_as_none(make_driver, username, password):
    driver = make_driver("https://host/r.git", username=username, password=password)
    assert driver._auth_info is None
    assert driver._auth_url == driver.parmes_dict["url"]
    assert list(driver._filter_keywords.items())[1] == (None, "")


def test_credentials_are_percent_encoded_and_put_into_the_url(make_driver):
    driver = make_driver("https://host/r.git", username="a:b/c", password="p@ ss~_.-")
    assert driver._auth_info == "a%3Ab%2Fc:p%40%20ss~_.-@"
    assert driver._auth_info.count(":") == 1 and driver._auth_info.endswith("@")
    assert driver._auth_url == "https://a%3Ab%2Fc:p%40%20ss~_.-@host/r.git"
    assert driver.parmes_dict["url"] == "https://host/r.git"
    items = list(driver._filter_keywords.items())
    assert items[-2:] == [(r"//\w+:.*?@+", "//"), (driver._auth_info, "")]
    # The password's own forms come first, as literal patterns.
    assert {re.escape("p@ ss~_.-"), re.escape("p%40%20ss~_.-")} <= {k for k, v in items[:-2] if v == ""}


def test_url_already_holding_the_credentials_is_kept(make_driver):
    driver = make_driver("https://u:p@host/r.git", username="u", password="p")
    assert driver._auth_url == "https://u:p@host/r.git"


@pytest.mark.parametrize("url, fields, expected_url, account", [
    ("https://ann:s3cret@host/r.git#dev", (None, None), "https://ann@host/r.git", ("ann", "s3cret")),
    ("http://ann:p%40ss%3Aw%2Frd@host:8080/r.git", (None, None), "http://ann@host:8080/r.git", ("ann", "p@ss:w/rd")),
    ("https://a%20b:p@ss@host/r.git", (None, None), "https://a%20b@host/r.git", ("a b", "p@ss")),  # "@" unencoded
    ("https://ann:pw@host/r.git", ("bob", "field-pw"), "https://ann@host/r.git", ("bob", "field-pw")),
    ("https://ann@host/r.git", (None, None), "https://ann@host/r.git", (None, None)),  # a user name alone stays
    ("https://host/a:b@c", (None, None), "https://host/a:b@c", (None, None)),  # "@" in the path is no userinfo
    ("https://builder:Tr0ub4dor#3xyz?Secret@host/app.git#dev", (None, None), "https://builder@host/app.git",
     ("builder", "Tr0ub4dor#3xyz?Secret")),
    ("http://ann:p%23w#?d@host:8080/r.git", (None, None), "http://ann@host:8080/r.git", ("ann", "p#w#?d")),
    ("ssh://git:pw@host/r.git", (None, None), "ssh://git:pw@host/r.git", (None, None)),
])
def test_password_in_the_url_becomes_the_account(make_driver, url, fields, expected_url, account):
    driver = make_driver(url, username=fields[0], password=fields[1])
    assert driver.parmes_dict["url"] == expected_url
    assert (driver.parmes_dict["username"], driver.parmes_dict["password"]) == account
    if account[1]:
        assert driver._auth_info == "%s:%s@" % (quote(account[0], safe=""), quote(account[1], safe=""))
    assert driver.can_reuse_by(url) and driver.scm_url == expected_url


def test_fields_in_order_and_defaults(make_driver):
    driver = _dvcsdriver.DvcsDriver(ScmParmes(url="https://host/r.git", dst=None, username=None, password=None))
    assert list(vars(driver)) == [
        "parmes", "parmes_dict", "print_enable", "stdout_filepath", "stderr_filepath", "_branch", "_auth_info",
        "_ssh_file", "_auth_url", "_submodule_infos", "_port", "_git_ssh_var", "_working_path", "_git_dir",
        "_filter_keywords"]
    assert driver.print_enable is False
    assert (driver.stdout_filepath, driver.stderr_filepath) == ("dvcsdriver_stdout.log", "dvcsdriver_stderr.log")
    assert (driver._ssh_file, driver._port, driver._git_ssh_var) == (None, 22, {})
    assert (driver._working_path, driver._git_dir) == (None, None)
    assert driver.parmes_dict is not driver.parmes._asdict()


def test_given_keywords_keep_their_value_and_others_are_ignored(make_driver):
    driver = make_driver(print_enable=1, stdout_filepath=None, stderr_filepath="e.log", port=2222, colour="red",
                         scm_url="ssh://git@other:2022/x.git")
    assert (driver.print_enable, driver.stdout_filepath, driver.stderr_filepath, driver._port) == (1, None, "e.log", 2222)


def test_relative_dst_is_fixed_at_construction(make_driver, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    driver = make_driver(dst="wc/../wc2")
    monkeypatch.chdir("/")
    assert driver._working_path == str(tmp_path / "wc2")
    assert driver._git_dir == str(tmp_path / "wc2" / ".git")


def test_parmes_must_be_given_exactly_once():
    parmes = ScmParmes(url="", dst=None, username=None, password=None)
    with pytest.raises(TypeError):
        _dvcsdriver.DvcsDriver()
    with pytest.raises(TypeError):
        _dvcsdriver.DvcsDriver(parmes, parmes=parmes)
    assert _dvcsdriver.DvcsDriver(parmes=parmes).parmes is parmes


SECRET_PARMES = ScmParmes(url="https://u:s3cret-url@h/r.git", dst=None, username="u", password="s3cret-pw")


class DvcsDriver:  # the same signature in Python: its TypeError texts are the ones expected
    def __init__(self, parmes, **kwargs):
        pass


@pytest.mark.parametrize("args, keywords", [
    ((SECRET_PARMES, False, 1, 2, 3, 4, 5), {}),
    ((SECRET_PARMES, "/keys/id"), {"port": 22}),
    ((), {"parms": SECRET_PARMES, "ssh_file": "s3cret-pw"}),  # misspelt keyword
    ((SECRET_PARMES,), {"parmes": SECRET_PARMES}),
    ((), {}),
])
def test_wrong_arguments_raise_pythons_own_error_without_the_account(args, keywords):
    assert_same_type_error(lambda: DvcsDriver(*args, **keywords),
                           lambda: _dvcsdriver.DvcsDriver(*args, **keywords), "s3cret")


def test_record_without_a_field_fails():
    class Partial:
        def _asdict(self):
            return {"url": "", "dst": None, "username": None}
    with pytest.raises(KeyError):
        _dvcsdriver.DvcsDriver(Partial())
