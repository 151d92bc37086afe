"""What Python's json makes of a cloc report, in the shape of the C++ readers' records.

Each function gives the records the reader must give when it answers, or raises: json's own error, or
Unreadable where the report is not in the shape whose values the reader takes (the reader must then
leave the text to json, which the line counter hands it)."""
import json


class Unreadable(Exception):
    pass


class Pairs(list):
    """An object's members in order, repeats included (a JSON array stays a list)."""


def _load(text):
    return json.loads(text, object_pairs_hook=Pairs)


def _object(value):
    if not isinstance(value, Pairs):
        raise Unreadable("not an object")
    return value


def _fields(value, names, kinds):
    fields = dict(_object(value))  # a repeated field keeps its last value, as json.loads gives it
    out = []
    for name, kind in zip(names, kinds):
        if name not in fields or type(fields[name]) is not kind:
            raise Unreadable("field %r" % name)
        out.append(fields[name])
    return out


def _unique(pairs):
    keys = [k for k, _ in pairs]
    if len(set(keys)) != len(keys):
        raise Unreadable("repeated key")
    return pairs


def by_file(text):
    """[(path, code, comment, blank, language)] in report order, a repeated path as often as it stands."""
    return [(key, *_fields(value, ("code", "comment", "blank", "language"), (int, int, int, str)))
            for key, value in _object(_load(text)) if key not in ("header", "SUM")]


def by_language(text):
    """[(language, nFiles, blank, comment, code)] in report order."""
    return [(key, *_fields(value, ("nFiles", "blank", "comment", "code"), (int,) * 4))
            for key, value in _unique(_object(_load(text))) if key not in ("header", "SUM")]


def diff(text):
    """(added in report order, modified sorted, removed sorted): [(path, code, blank, comment)] each."""
    sections = dict(_unique(_object(_load(text))))
    if "added" not in sections:
        raise Unreadable("no added section")

    def section(name):
        return [(key, *_fields(value, ("code", "blank", "comment"), (int,) * 3))
                for key, value in _unique(_object(sections.get(name, Pairs())))]

    return section("added"), sorted(section("modified")), sorted(section("removed"))
