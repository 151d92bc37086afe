"""The built-in property-list readers against plistlib, value by value and type by type."""
import plistlib


def same(a, b, seen=None):
    """Equal values of equal types all the way down (True is not 1, b"" is not ""); a container met
    again on the way down (a cyclic binary list) counts as equal there."""
    if type(a) is not type(b):
        return False
    if isinstance(a, (dict, list)):
        seen = set() if seen is None else seen
        if (id(a), id(b)) in seen:
            return True
        seen.add((id(a), id(b)))
    if isinstance(a, dict):
        return list(a) == list(b) and all(same(a[k], b[k], seen) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y, seen) for x, y in zip(a, b))
    if isinstance(a, float) and a != a:
        return b != b
    return a == b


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
