"""Equality of a reader's result with its reference's that also holds the types: True is not 1, 1.0 is
not 1, b"" is not "", a list is not a tuple."""


def same(a, b, seen=None):
    """Equal values of equal types all the way down; a NaN equals a NaN, and a container met again on
    the way down (a cyclic binary plist list) counts as equal there."""
    if type(a) is not type(b):
        return False
    if isinstance(a, (dict, list, tuple)):
        seen = set() if seen is None else seen
        if (id(a), id(b)) in seen:
            return True
        seen.add((id(a), id(b)))
    if isinstance(a, dict):
        return list(a) == list(b) and all(same(a[k], b[k], seen) for k in a)
    if isinstance(a, (list, tuple)):
        return len(a) == len(b) and all(same(x, y, seen) for x, y in zip(a, b))
    if isinstance(a, float) and a != a:
        return b != b
    return a == b
