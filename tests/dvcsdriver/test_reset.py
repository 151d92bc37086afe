"""Hard reset of the working copy and of every submodule."""
import pytest

from src import _scmbase as base
from tests.support import gitrepos
from tests.support.replay import Reply


def test_reset_restores_every_level(make_driver, submodule_clone, submodule_remote, recording):
    nested = submodule_clone
    top, y, x = nested / "top.txt", nested / "y" / "y.txt", nested / submodule_remote.x_path / "x.txt"
    for f in (top, y, x):
        f.write_text("changed\n")
    assert make_driver(dst=str(nested)).reset(interval=None) is True
    assert (top.read_text(), y.read_text(), x.read_text()) == ("top\n", "y\n", "x\n")

    prefix = 'git --git-dir="%s/.git" --work-tree="%s" ' % (nested, nested)
    assert recording.lines == [prefix + 'reset --hard "HEAD" 2>&1',
                               prefix + 'submodule foreach --recursive "git reset --hard"']
    first, second = recording.calls
    assert first.kwargs["stdout_line_timeout"] is None and second.kwargs["stdout_line_timeout"] == 180
    assert second.kwargs["stdout_line_callback"] is None


def test_soft_reset_to_a_revision(make_driver, simple_remote, clone, recording):
    wc = clone
    (wc / "README.md").write_text("local\n")
    driver = make_driver(dst=str(wc))
    driver.reset("soft", simple_remote.commits["second"], False)
    assert gitrepos.rev_parse(wc) == simple_remote.commits["second"]
    assert (wc / "README.md").read_text() == "local\n"
    assert len(recording.calls) == 1 and recording.lines[0].endswith(
        'reset --soft "%s" 2>&1' % simple_remote.commits["second"])


def test_levels_of_submodule_reset_follow_the_level(make_driver, submodule_clone, replay):
    runner = replay()
    make_driver(dst=str(submodule_clone)).reset("mixed", "HEAD~1", interval=5)
    assert runner.lines[1].endswith('submodule foreach --recursive "git reset --mixed"')
    assert runner.lines[0].endswith('reset --mixed "HEAD~1" 2>&1')


@pytest.mark.parametrize("level, revision, error", [
    ("keep", None, AssertionError),
    ("HARD", None, AssertionError),
])
def test_refused_before_any_run(make_driver, submodule_clone, replay, level, revision, error):
    runner = replay()
    with pytest.raises(error) as info:
        make_driver(dst=str(submodule_clone)).reset(level, revision)
    assert str(info.value) == ("" if error is AssertionError else "invalid revision: --hard")
    assert runner.calls == []


def test_unknown_revision_fails_before_the_submodules(make_driver, submodule_clone, recording):
    with pytest.raises(base.ScmCommandError, match="unknown revision"):
        make_driver(dst=str(submodule_clone)).reset(revision="no-such-rev")
    assert len(recording.calls) == 1


def test_error_lines_on_the_merged_stream(make_driver, tmp_path, replay):
    runner = replay(Reply(stdout=["Unstaged changes after reset:", "error: could not lock", "M a.txt"]))
    with pytest.raises(base.ScmCommandError) as info:
        make_driver(dst=str(tmp_path)).reset()
    assert str(info.value) == "error: could not lock"
    assert len(runner.calls) == 1


def test_submodule_reset_quotes_the_level_for_the_inner_shell(make_driver, submodule_clone, tmp_path, recording):
    marker = tmp_path / "pwned"
    with pytest.raises(base.ScmCommandError):
        make_driver(dst=str(submodule_clone)).reset_all_submodules("hard; touch %s" % marker)
    assert not marker.exists()


def test_submodule_reset_without_submodules(make_driver, clone):
    wc = clone
    assert make_driver(dst=str(wc)).reset_all_submodules() is None


def test_reset_with_assertions_off_passes_the_level_on(make_driver, tmp_path, replay, monkeypatch, dvcs):
    import types
    monkeypatch.setattr(dvcs, "sys", types.SimpleNamespace(flags=types.SimpleNamespace(optimize=1),
                                                          platform="linux"))
    runner = replay()
    make_driver(dst=str(tmp_path)).reset("keep; x", enable_submodules=False)
    assert runner.lines[0].endswith('reset --"keep; x" "HEAD" 2>&1')
