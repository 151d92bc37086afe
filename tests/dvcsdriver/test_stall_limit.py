"""The caller's stall limit bounds every run of a call: an inner operation with a limit of its own (180 s)
gets the caller's where that is tighter, and keeps its own where the caller's is looser or none. (60 s
stands for a tight limit: real runs on a busy machine must not stall out.)"""
import pytest


def limits(recording):
    return [c.kwargs["stdout_line_timeout"] for c in recording.calls]


@pytest.fixture
def nested(make_driver, submodule_remote, submodule_clone):
    """A driver on a recursive working copy: top -> y -> x."""
    return make_driver(submodule_remote.url, dst=str(submodule_clone))


@pytest.mark.timeout(120)
@pytest.mark.parametrize("call", [
    lambda d, tmp: d.update(interval=60),
    lambda d, tmp: d.reset(interval=60),
    lambda d, tmp: d.info(interval=60),
    lambda d, tmp: d.clean(force_reset=True, interval=60),
    lambda d, tmp: d.diff_summarize(start_revision="HEAD", end_revision="HEAD", include_externals=True, interval=60),
    lambda d, tmp: d.get_file("y/y.txt", "HEAD", str(tmp / "out"), include_externals=True, interval=60),
    lambda d, tmp: d.find_submodule_infos(interval=60),
])
def test_every_run_of_a_call_is_bounded_by_the_callers_interval(nested, recording, tmp_path, call):
    call(nested, tmp_path)
    assert len(recording.calls) > 1 and set(limits(recording)) == {60}


@pytest.mark.timeout(120)
def test_checkout_runs_are_bounded_too(make_driver, submodule_remote, tmp_path, recording):
    make_driver(submodule_remote.url, dst=str(tmp_path / "co")).checkout(interval=60)
    assert len(recording.calls) > 5 and set(limits(recording)) == {60}


def test_a_commit_read_apart_from_the_log_run_is_bounded_too(nested, recording):
    nested._show_commit = lambda revision, interval=180: type(nested)._show_commit(nested, revision, interval)
    assert len(nested.log(limit=2, interval=60)) == 2      # a host's reader: one read per id
    assert set(limits(recording)) == {60}


@pytest.mark.parametrize("interval, expected", [(None, [None, 180]), (600, [600, 180]), (180, [180, 180])])
def test_an_inner_run_keeps_its_own_limit_where_the_callers_is_looser(nested, recording, interval, expected):
    nested.reset(interval=interval)
    assert limits(recording) == expected
