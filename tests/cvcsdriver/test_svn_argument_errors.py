"""Wrong calls of the methods that take a URL: Python's own TypeError, never the URL's password."""
import pytest

from tests.support.argument_errors import assert_same_type_error

URL = "svn://u:s3cret@h/r"


class CvcsDriver:  # the same signatures in Python: their TypeError texts are the ones expected
    def can_reuse_by(self, scm_url):
        pass

    def info_by_path(self, path, interval=180):
        pass


@pytest.mark.parametrize("name, args, keywords", [
    ("can_reuse_by", (URL, URL), {}),
    ("can_reuse_by", (), {"url": URL}),
    ("can_reuse_by", (URL,), {"scm_url": URL}),
    ("info_by_path", (URL, 180, URL), {}),
    ("info_by_path", (), {"url": URL, "interval": 5}),
    ("info_by_path", (URL,), {"path": URL}),
])
def test_wrong_calls_raise_pythons_own_error_without_the_password(make_driver, name, args, keywords):
    driver = make_driver(URL, username="u", password="s3cret")
    assert_same_type_error(lambda: getattr(CvcsDriver(), name)(*args, **keywords),
                           lambda: getattr(driver, name)(*args, **keywords), "s3cret")
