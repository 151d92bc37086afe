"""Wrong calls: Python's own TypeError for the methods that take a URL, never the URL's password; a NUL
in a value is ValueError before anything runs."""
import os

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


NUL = "a.txt\0junk"


# A NUL is refused as Python's os refuses it, before any run: the calls that run another command
# first (info, status of the externals) and the ones that percent-encode the path into a URL included.
@pytest.mark.parametrize("call", [
    lambda d, out: d.get_file(NUL, 1, out),
    lambda d, out: d.get_file("a.txt", NUL, out),
    lambda d, out: d.get_file("a.txt", 1, out + "\0x"),
    lambda d, out: d.cat_file(NUL, 1),
    lambda d, out: d.diff_lines(NUL),
    lambda d, out: d.diff("a.txt", None, NUL),
    lambda d, out: d.log(NUL),
    lambda d, out: d.revision_range(None, NUL),
    lambda d, out: d.blame("a.txt", NUL),
    lambda d, out: d.check_versioned_file(NUL),
    lambda d, out: d.check_merged_revision(NUL),
    lambda d, out: d.clean(NUL),
    lambda d, out: d.update(NUL),
    lambda d, out: d._base_checkout(["svn", "update", NUL]),
])
def test_a_nul_in_a_value_is_a_value_error_before_anything_runs(make_driver, replay, tmp_path, call):
    runner = replay()
    out = str(tmp_path / "out")
    with pytest.raises(ValueError, match="^embedded null byte$"):
        call(make_driver("file:///r/trunk"), out)
    assert runner.calls == [] and not os.path.lexists(out)


@pytest.mark.parametrize("keywords", [
    {"url": "file:///r\0x"}, {"dst": "wc\0x"}, {"username": "u", "password": "p\0x"}, {"ssh_file": "k\0x"},
    {"stdout_filepath": "log\0x"},
])
def test_a_nul_in_the_configuration_is_a_value_error(make_driver, keywords):
    with pytest.raises(ValueError, match="^embedded null byte$"):
        make_driver(**keywords)
