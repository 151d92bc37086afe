"""Wrong calls of the methods that take a URL: Python's own TypeError, never the URL's password."""
import pytest

from tests.support.argument_errors import assert_same_type_error

URL = "https://u:s3cret@h/r.git"


class DvcsDriver:  # the same signatures in Python: their TypeError texts are the ones expected
    def can_reuse_by(self, scm_url):
        pass

    def _set_scm_url(self, scm_url, interval=180):
        pass

    def _format_scm_url_type_with_auth_info(self, scm_url):
        pass

    def _add_auth_info(self, scm_url):
        pass

    def _get_git_ssh_port(self, scm_url, **kwargs):
        pass

    def _update_submodule_url(self, submodule, submodule_url, path=None, interval=180):
        pass


@pytest.mark.parametrize("name, args, keywords", [
    ("can_reuse_by", (URL, URL), {}),
    ("can_reuse_by", (), {"url": URL}),
    ("_set_scm_url", (URL, 180, URL), {}),
    ("_set_scm_url", (URL,), {"scm_url": URL}),
    ("_format_scm_url_type_with_auth_info", (URL, URL), {}),
    ("_add_auth_info", (URL,), {"interval": URL}),
    ("_get_git_ssh_port", (URL, URL), {"port": 22}),
    ("_get_git_ssh_port", (), {"url": URL}),
    ("_update_submodule_url", ("m", URL, None, 180, URL), {}),
    ("_update_submodule_url", ("m",), {"url": URL}),
])
def test_wrong_calls_raise_pythons_own_error_without_the_password(make_driver, name, args, keywords):
    driver = make_driver(URL, username="u", password="s3cret")
    assert_same_type_error(lambda: getattr(DvcsDriver(), name)(*args, **keywords),
                           lambda: getattr(driver, name)(*args, **keywords), "s3cret")


def test_keywords_beyond_the_url_still_reach_the_port_lookup(make_driver):
    assert make_driver()._get_git_ssh_port(scm_url="https://h/r.git", port=2222, colour="red") == 2222
