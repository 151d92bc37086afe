"""Wrong calls: Python's own TypeError for the methods that take a URL, never the URL's password; a NUL
in a value is ValueError before anything runs."""
import os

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


NUL = "a.txt\0junk"


# A NUL is refused as Python's os refuses it, before any run: the calls that run another command
# first (the first-revision lookup, the clone, a commit read per revision) included.
@pytest.mark.parametrize("call", [
    lambda d, out: d.get_file(NUL, "HEAD", out),
    lambda d, out: d.get_file("a.txt", "HEAD", out + "\0x"),
    lambda d, out: d.cat_file("a.txt", NUL),
    lambda d, out: d.ls_tree(NUL),
    lambda d, out: d.diff_summarize(None, NUL),
    lambda d, out: d.revision_range(NUL, "HEAD~1"),
    lambda d, out: d.log(None, None, NUL),
    lambda d, out: d.revision_sort(["HEAD", NUL]),
    lambda d, out: d.check_merged_revision(NUL),
    lambda d, out: d.blame(NUL),
    lambda d, out: d.clean(NUL),
    lambda d, out: d.checkout(NUL),
    lambda d, out: d.set_credential_store(NUL),
    lambda d, out: d._base_blame(["git", "blame", NUL], d.scm_dir, "x"),
])
def test_a_nul_in_a_value_is_a_value_error_before_anything_runs(make_driver, replay, tmp_path, call):
    runner = replay()
    (tmp_path / "wc").mkdir()
    out = str(tmp_path / "out")
    with pytest.raises(ValueError, match="^embedded null byte$"):
        call(make_driver("file:///r.git", dst=str(tmp_path / "wc")), out)
    assert runner.calls == [] and not os.path.lexists(out)


@pytest.mark.parametrize("keywords", [
    {"url": "https://h/r.git#br\0x"}, {"dst": "wc\0x"}, {"username": "u\0x", "password": "p"},
    {"ssh_file": "k\0x"}, {"stderr_filepath": "log\0x"},
])
def test_a_nul_in_the_configuration_is_a_value_error(make_driver, keywords):
    with pytest.raises(ValueError, match="^embedded null byte$"):
        make_driver(**keywords)
