"""The built-in property-list readers against plistlib, value by value and type by type."""
import plistlib

from tests.support.same_values import same


def plistlib_result(data):
    try:
        return True, plistlib.loads(data)
    except Exception as e:  # noqa: BLE001 - any refusal of plistlib's
        return False, e


def check(plistscan, data, must_read=False):
    """The native answer equals plistlib's; returns whether the native reader answered."""
    taken, value = plistscan._native_load(data)
    ok, expected = plistlib_result(data)
    if taken:
        assert ok, "plistlib refuses what the native reader read: %r" % (expected,)
        assert same(value, expected), (value, expected)
    assert taken or not must_read
    return taken
