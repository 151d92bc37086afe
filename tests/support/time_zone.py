"""The process (and so every tool it starts) in another local time zone for one test."""
import time


def local_time_zone(monkeypatch, name):
    """The body of a fixture: `yield from local_time_zone(monkeypatch, "UTC")`. TZ is set and read
    again now, and put back (and read again) when the test ends."""
    monkeypatch.setenv("TZ", name)
    time.tzset()
    yield
    monkeypatch.undo()
    time.tzset()
