"""normal_hash, ccn_hash and cms_hash against the joined texts their fingerprints are taken over."""
import hashlib
import logging

import pytest

from tests.digester.reference import sha1_of_items
from util.digestkit.digester import Digester


def sha1(text):
    return hashlib.sha1(text.encode("utf-8")).hexdigest()


def normal_params(**extra):
    return {"result": [{"path": "src/a.c", "issues": [{"checker": "NullDeref", "rule": "R1", "msg": "p may be null",
                                                       "revision": "abc123"}]}], **extra}


# Fixed values: a change here changes every stored fingerprint.
def test_fixed_values_of_the_three_kinds():
    p = Digester().normal_hash(normal_params(repo_id="r1", project_id=7), False)
    assert p["result"][0]["file_hash"] == "ff87b9d9e7555b7cad3caba2d286c55c2832f718"
    issue = p["result"][0]["issues"][0]
    assert issue["g_issue_hash"] == sha1("NullDeref-R1-p may be null-src/a.c-r1")
    assert issue["issue_hash"] == "7d201ef424581008118976c6213285d9c73736a3" == sha1("NullDeref-R1-p may be null-src/a.c-7")

    ccn = Digester().ccn_hash({"result": {"detail": [{"path": "src/main.cpp"}]}, "project_id": 12, "repo_id": "g"})
    rec = ccn["result"]["detail"][0]
    assert rec["file_hash"] == sha1("src/main.cpp12") == "9778367b705ebd27deb188bb96bd843fe4aee108"
    assert rec["g_file_hash"] == sha1("src/main.cppg")

    cms = Digester().cms_hash({"result": {"detail": [{"path": "src/main.cpp", "issues": []}]}, "project_id": 12})
    assert cms["result"]["detail"][0]["hash"] == sha1("src/main.cpp-12")
    assert cms["result"]["detail"][0]["g_hash"] == sha1("src/main.cpp-")


@pytest.mark.parametrize("extra, key, g_text, p_text", [
    ({}, None, "NullDeref-R1-p may be null-src/a.c-", "NullDeref-R1-p may be null-src/a.c-"),
    ({"repo_id": 5, "project_id": "p"}, "", "NullDeref-R1-p may be null-src/a.c-5", "NullDeref-R1-p may be null-src/a.c-p"),
    ({"repo_id": None, "project_id": None}, None, "NullDeref-R1-p may be null-src/a.c-None",
     "NullDeref-R1-p may be null-src/a.c-None"),
    ({"project_id": 3}, "K", "NullDeref-R1-p may be null-src/a.c--K", "NullDeref-R1-p may be null-src/a.c-3-K"),
    ({"project_id": 3, "issue_revision_merge_flag": 1}, None, "NullDeref-R1-p may be null-src/a.c--abc123",
     "NullDeref-R1-p may be null-src/a.c-3-abc123"),
    ({"project_id": 3, "issue_revision_merge_flag": "yes"}, "K", "NullDeref-R1-p may be null-src/a.c--abc123-K",
     "NullDeref-R1-p may be null-src/a.c-3-abc123-K"),
    ({"project_id": 3, "issue_revision_merge_flag": 0}, None, "NullDeref-R1-p may be null-src/a.c-",
     "NullDeref-R1-p may be null-src/a.c-3"),
])
def test_normal_hash_items(extra, key, g_text, p_text):
    params = normal_params(**extra)
    assert Digester(key).normal_hash(params, False) is params
    record = params["result"][0]
    assert record["file_hash"] == sha1("src/a.c" + ("-" + key if key else ""))
    assert record["issues"][0]["g_issue_hash"] == sha1(g_text)
    assert record["issues"][0]["issue_hash"] == sha1(p_text)


def test_non_ascii_items_are_hashed_as_utf8():
    # One-, two- and four-byte code units.
    params = {"result": [{"path": "源/ü.c", "issues": [{"checker": "règle", "rule": "规则", "msg": "naïve € 😀"}]}],
              "project_id": "项目"}
    Digester(tmp_key="ключ").normal_hash(params, False)
    assert params["result"][0]["issues"][0]["issue_hash"] == sha1("règle-规则-naïve € 😀-源/ü.c-项目-ключ")


def test_revision_is_read_only_when_the_flag_is_set():
    params = normal_params()
    del params["result"][0]["issues"][0]["revision"]
    Digester().normal_hash(params, False)    # no KeyError without the flag
    params["issue_revision_merge_flag"] = True
    with pytest.raises(KeyError, match="revision"):
        Digester().normal_hash(params, False)


class CountingId:
    """An identifier whose text changes with every str()."""
    def __init__(self):
        self.calls = 0

    def __str__(self):
        self.calls += 1
        return "id%d" % self.calls


class ChangesParams(dict):
    """An issue whose reading of "msg" changes params, as host code may."""
    params = None

    def __getitem__(self, key):
        if key == "msg":
            self.params["repo_id"] = dict.__getitem__(self, "repo")
            self.params["issue_revision_merge_flag"] = dict.__getitem__(self, "flag")
        return dict.__getitem__(self, key)


def test_params_are_read_anew_for_every_issue():
    issues = [{"checker": "c", "rule": "r", "msg": "m%d" % i, "revision": "v%d" % i} for i in range(3)]
    params = {"result": [{"path": "a", "issues": issues}], "project_id": CountingId(), "repo_id": 5}
    Digester().normal_hash(params, False)
    assert [i["issue_hash"] for i in issues] == [sha1("c-r-m%d-a-id%d" % (i, i + 1)) for i in range(3)]

    issues = [ChangesParams(checker="c", rule="r", msg="m", revision="v%d" % i, repo=r, flag=f)
              for i, (r, f) in enumerate([(1, 0), (2, 1), (2, 1), ("x", 0)])]
    params = ChangesParams.params = {"result": [{"path": "a", "issues": issues}], "project_id": 7}
    Digester().normal_hash(params, False)
    assert [i["g_issue_hash"] for i in issues] == [
        sha1("c-r-m-a-1"), sha1("c-r-m-a-2-v1"), sha1("c-r-m-a-2-v2"), sha1("c-r-m-a-x")]


@pytest.mark.parametrize("result", [[], {}, None])
def test_falsy_result_leaves_the_map_alone(result):
    params = {"result": result}
    assert Digester().normal_hash(params, False) == {"result": result}
    assert Digester().ccn_hash(params) == {"result": result}
    assert Digester().cms_hash(params) == {"result": result}
    assert Digester().ccn_hash({"result": {"detail": []}}) == {"result": {"detail": []}}


def test_files_without_issues_still_get_file_fingerprints():
    params = {"result": [{"path": "a"}, {"path": "b", "issues": None}, {"path": "c", "issues": []}]}
    Digester().normal_hash(params, False)
    assert [r["file_hash"] for r in params["result"]] == [sha1("a"), sha1("b"), sha1("c")]
    assert all(set(r) <= {"path", "issues", "file_hash"} for r in params["result"])


def test_normal_errors_keep_what_was_written():
    params = {"result": [{"path": "a", "issues": [{"checker": "c", "rule": "r", "msg": "m"},
                                                  {"checker": "c", "rule": "r", "msg": None},
                                                  {"checker": "c", "rule": "r", "msg": "m"}]}]}
    with pytest.raises(TypeError) as exc:
        Digester().normal_hash(params, False)
    with pytest.raises(TypeError) as expected:
        "-".join(["c", "r", None, "a", ""])
    assert str(exc.value) == str(expected.value)
    first, second, third = params["result"][0]["issues"]
    assert "issue_hash" in first and "g_issue_hash" not in second and "issue_hash" not in third

    with pytest.raises(KeyError, match="result"):
        Digester().normal_hash({}, False)
    with pytest.raises(KeyError, match="path"):
        Digester().normal_hash({"result": [{"issues": []}]}, False)
    with pytest.raises(KeyError, match="rule"):
        Digester().normal_hash({"result": [{"path": "a", "issues": [{"checker": "c", "msg": "m"}]}]}, False)
    with pytest.raises(TypeError):   # integer revision
        Digester().normal_hash({"issue_revision_merge_flag": 1, "result": [
            {"path": "a", "issues": [{"checker": "c", "rule": "r", "msg": "m", "revision": 5}]}]}, False)


def test_ccn_glues_the_identifiers_to_the_path():
    params = {"result": {"detail": [{"path": "x.c", "issues": [{"Name": "n"}]}, {"path": "y.c"}]}, "repo_id": 9}
    Digester("k").ccn_hash(params)
    x, y = params["result"]["detail"]
    assert (x["file_hash"], x["g_file_hash"]) == (sha1("x.c-k"), sha1("x.c9-k"))
    assert y["g_file_hash"] == sha1("y.c9-k")
    assert x["issues"] == [{"Name": "n"}]
    with pytest.raises(TypeError):
        Digester().ccn_hash({"result": {"detail": [{"path": 3}]}})
    with pytest.raises((TypeError, KeyError)):
        Digester().ccn_hash({"result": [{"path": "a"}]})
    with pytest.raises(KeyError, match="detail"):
        Digester().ccn_hash({"result": {"x": 1}})


class Unprintable:
    def __str__(self):
        raise ValueError("no text")


def test_ccn_reads_the_path_before_the_identifier():
    # `path + str(project_id)`: a record without "path" fails on the path, whatever the identifier does.
    with pytest.raises(KeyError, match="path"):
        Digester().ccn_hash({"result": {"detail": [{}]}, "project_id": Unprintable()})
    record = {"path": "a"}
    with pytest.raises(ValueError, match="no text"):
        Digester().ccn_hash({"result": {"detail": [record]}, "repo_id": Unprintable()})
    assert record["file_hash"] == sha1("a")


def trace(depths, **entry):
    return [dict({"Name": "f%d" % i, "Scope": "s", "Category": "STEP", "Depth": d}, **entry)
            for i, d in enumerate(depths)]


def cms(issues, **params):
    record = {"path": "m.c", "Category": "FILE", "issues": issues}
    Digester().cms_hash(dict({"result": {"detail": [record]}, "project_id": 1, "repo_id": "r"}, **params))
    return record


def test_cms_entry_hashes_and_step_ids():
    issues = [{"Name": "f", "Scope": "S", "Category": "CALL", "StepID": 4, "Depth": 1},
              {"Name": "g", "Scope": "S", "Category": "call", "StepID": 4, "Depth": 1},
              {"Category": "CALL", "Depth": 1}]
    record = cms(issues)
    assert (issues[0]["hash"], issues[0]["g_hash"]) == (sha1("m.c-f-S-1-4"), sha1("m.c-f-S-r-4"))
    assert issues[1]["hash"] == sha1("m.c-g-S-1")
    assert issues[2]["hash"] == sha1("m.c---1-") and issues[2]["g_hash"] == sha1("m.c---r-")
    assert record["hash"] == sha1("m.c-1") and record["g_hash"] == sha1("m.c-r")
    assert issues[0]["parent_type"] == "FILE" and issues[0]["parent_hash"] == record["hash"]
    assert issues[0]["parent_g_hash"] == record["g_hash"]


@pytest.mark.parametrize("depths, parents", [
    ([1, 2, 2, 1, 2], [-1, 0, 0, -1, 3]),
    ([1, 3], [-1, 1]),          # a skipped level: appended, its own parent
    ([0], [0]),                 # depth 0 replaces the file record and is its own parent
    ([1, 2, 0], [-1, 0, 1]),    # depth 0 takes the last entry of the stack as parent
])
def test_cms_parents(depths, parents):
    issues = trace(depths)
    record = cms(issues)
    for issue, parent in zip(issues, parents):
        expected = record if parent == -1 else issues[parent]
        assert (issue["parent_type"], issue["parent_hash"], issue["parent_g_hash"]) == \
            (expected["Category"], expected["hash"], expected["g_hash"])


def test_cms_errors_after_the_hashes_are_written():
    issues = trace([1, 4])
    with pytest.raises(IndexError):
        cms(issues)
    assert "hash" in issues[1] and "g_hash" in issues[1] and "parent_hash" not in issues[1]

    issues = [{"Category": "STEP", "Depth": 1}]
    with pytest.raises(KeyError, match="Category"):     # the file record is the parent
        Digester().cms_hash({"result": {"detail": [{"path": "a", "issues": issues}]}})
    assert "hash" in issues[0] and "parent_type" not in issues[0]

    issues = [{"Category": "STEP"}]
    with pytest.raises(KeyError, match="Depth"):
        cms(issues)
    assert "g_hash" in issues[0]
    with pytest.raises(KeyError, match="Category"):
        cms([{"Name": "a", "Depth": 1}])
    with pytest.raises(TypeError):
        cms(trace(["1"]))
    with pytest.raises(TypeError):
        cms([{"Name": None, "Category": "STEP", "Depth": 1}])


def test_surrogates_take_the_escaped_form_with_two_warnings(caplog):
    msg = "bad \udcff byte 'q'\t"
    params = {"result": [{"path": "a", "issues": [{"checker": "c", "rule": "r", "msg": msg}]}], "project_id": 1}
    with caplog.at_level(logging.WARNING, logger="util.digestkit.digester"):
        Digester().normal_hash(params, False)
    joined = "c-r-%s-a-1" % msg
    assert params["result"][0]["issues"][0]["issue_hash"] == \
        hashlib.sha1(repr(joined)[1:-1].encode()).hexdigest() == sha1_of_items(["c", "r", msg, "a", "1"])
    texts = [r.getMessage() for r in caplog.records if r.name == "util.digestkit.digester"]
    error = "encounter UnicodeEncodeError: 'utf-8' codec can't encode character '\\udcff' in position 8: " \
            "surrogates not allowed"
    # The repository-scoped fingerprint first (empty repository id), then the project-scoped one.
    assert texts == [error, "retry encoding string: %s" % repr(joined[:-1])[1:-1],
                     error, "retry encoding string: %s" % repr(joined)[1:-1]]


def test_get_hash_appends_the_key_to_the_callers_list():
    items = ["a", "b"]
    assert Digester("k")._Digester__get_hash(items) == sha1("a-b-k")
    assert items == ["a", "b", "k"]
    assert Digester("")._Digester__get_hash([]) == sha1("")
    with pytest.raises(TypeError):
        Digester()._Digester__get_hash(["a", 1])


def test_factory_arguments():
    assert Digester()._tmp_key is None
    assert Digester("x")._tmp_key == "x" == Digester(tmp_key="x")._tmp_key
    assert Digester() is not Digester()
    with pytest.raises(TypeError):
        Digester("a", "b")
    with pytest.raises(TypeError):
        Digester().normal_hash({"result": []})
    with pytest.raises(TypeError):   # a truthy key that is not text fails the join
        Digester(5).normal_hash({"result": [{"path": "a"}]}, False)


def test_surrogates_in_the_key_or_a_trace_entry_take_the_fallback_too():
    params = normal_params(project_id=77, issue_revision_merge_flag=True)
    Digester("\udcff").normal_hash(params, False)
    issue = params["result"][0]["issues"][0]
    items = ["NullDeref", "R1", "p may be null", "src/a.c"]
    assert issue["g_issue_hash"] == sha1_of_items(items + ["", "abc123"], "\udcff")
    assert issue["issue_hash"] == sha1_of_items(items + ["77", "abc123"], "\udcff")

    entry = {"Name": "f\udc80", "Scope": "s", "Category": "CALL", "StepID": 12, "Depth": 1}
    cms([entry])
    assert entry["g_hash"] == sha1_of_items(["m.c", "f\udc80", "s", "r", "12"])
    assert entry["hash"] == sha1_of_items(["m.c", "f\udc80", "s", "1", "12"])
