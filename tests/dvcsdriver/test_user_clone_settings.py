"""A user's clone and pull settings break none of the driver's own steps: checkout and update of
nested submodules work as in an empty home, whatever the user's configuration says about recursing
into submodules, the clone's remote name or guessing a remote branch."""
import pytest

from tests.support import gitrepos
from tests.support.gitrepos import git, rev_parse

SETTINGS = {
    # git pull would hand its "-v" to a submodule update, which refuses it.
    "submodule.recurse": {"submodule.recurse": "true"},
    # Every later step reads and writes the remote "origin".
    "clone.defaultRemoteName": {"clone.defaultRemoteName": "upstream"},
}


@pytest.mark.timeout(180)
@pytest.mark.parametrize("name", list(SETTINGS))
def test_checkout_and_update_of_nested_submodules(name, make_driver, relative_nested, git_env, tmp_path):
    remotes = {n: gitrepos.copy_bare(bare, tmp_path / "remotes" / (n + ".git")) for n, bare in relative_nested.items()}
    url = gitrepos.file_url(remotes["top"])
    pusher = gitrepos.clone(url, tmp_path / "pusher")
    for key, value in SETTINGS[name].items():
        git("config", "--global", key, value, cwd=git_env.home)
    wt = tmp_path / "wc"
    driver = make_driver(url, dst=str(wt))
    driver.checkout()
    assert (wt / "y" / "x" / "x.txt").read_text() == "x\n"
    assert git("remote", cwd=wt) == "origin" and driver.info_by_local().url == url

    new = gitrepos.commit_files(pusher, {"more.txt": "more\n"}, "more")
    gitrepos.push(pusher)
    driver.update()
    assert rev_parse(wt) == new and (wt / "y" / "x" / "x.txt").read_text() == "x\n"
    assert list(driver._submodule_infos) == ["y", "y/x"]
    assert driver.info_by_local().url == url


def test_a_branch_only_the_remote_has_is_checked_out_whatever_checkout_guess_says(make_driver, simple_remote,
                                                                                  git_env, tmp_path):
    git("config", "--global", "checkout.guess", "false", cwd=git_env.home)
    wt = tmp_path / "wc"
    driver = make_driver(simple_remote.url, dst=str(wt))
    driver.checkout("dev-old")
    assert rev_parse(wt) == simple_remote.commits["dev_old"]
    driver.update("dev-old")
    assert rev_parse(wt) == simple_remote.commits["dev_old"]
