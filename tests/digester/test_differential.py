"""The three operations over random awkward texts against the reference: every code-unit width, ASCII
runs long enough for the word-at-a-time paths, non-BMP characters, lone surrogates (the escaped
fallback), GBK-escaped bytes, and texts whose lengths cross SHA-1's block and padding boundaries."""
import logging
import random

import pytest

from tests.digester.reference import sha1_of_items
from util.digestkit.digester import Digester

# Grouped by the narrowest str kind that holds them.
LATIN1 = ["é", "\xff", "\x80", "ß", "\xa0"]
UCS2 = ["中", "文", "\u07ff", "\u0800", "\uffff", "\ue000", "\ufeff", "\u2028"]
ASTRAL = ["😀", "\U00010000", "\U0010ffff"]
SURROGATES = ["\udc80", "\udcff", "\ud800", "\udbff", "\udfff", "中文".encode("gbk").decode("utf-8", "surrogateescape")]
ASCII = ["a", "Z", "-", " ", "'", '"', "\\", "\n", "\t", "\x00", "\x7f"]


def awkward(rng, surrogate_rate=0.0):
    """A text of 0-150 code points: ASCII runs of up to 40 and scattered units of one chosen width."""
    extra = rng.choice([[], LATIN1, LATIN1 + UCS2, UCS2, UCS2 + ASTRAL, ASTRAL])
    out, size = [], rng.randrange(0, 150)
    while len(out) < size:
        if not extra or rng.random() < 0.5:
            out.extend(rng.choice(ASCII) for _ in range(rng.randrange(1, 40)))
        else:
            out.extend(rng.choice(extra) for _ in range(rng.randrange(1, 12)))
    if rng.random() < surrogate_rate:
        out.insert(rng.randrange(len(out) + 1), rng.choice(SURROGATES))
    return "".join(out)


def quiet():
    logger = logging.getLogger("util.digestkit.digester")
    logger.disabled = True
    return logger


@pytest.mark.parametrize("key, flag", [(None, False), (None, True), ("ключ-😀", False), ("k" * 70, True),
                                       ("\udc80", False)],
                         ids=["plain", "revision", "key", "long-key", "surrogate-key"])
def test_normal_hash(key, flag):
    rng = random.Random(repr((key, flag)))
    records = [{"path": awkward(rng, 0.05), "issues": [
        {"checker": awkward(rng), "rule": awkward(rng, 0.05), "msg": awkward(rng, 0.05), "revision": awkward(rng)}
        for _ in range(rng.randrange(0, 12))]} for _ in range(40)]
    params = {"result": records, "repo_id": awkward(rng), "project_id": rng.randrange(10 ** 12),
              "issue_revision_merge_flag": flag}
    logger = quiet()
    try:
        Digester(key).normal_hash(params, False)
    finally:
        logger.disabled = False
    for record in records:
        path = record["path"]
        assert record["file_hash"] == sha1_of_items([path], key)
        for issue in record["issues"]:
            head = [issue["checker"], issue["rule"], issue["msg"], path]
            rev = [issue["revision"]] if flag else []
            assert issue["g_issue_hash"] == sha1_of_items(head + [params["repo_id"]] + rev, key)
            assert issue["issue_hash"] == sha1_of_items(head + [str(params["project_id"])] + rev, key)


def test_every_length_across_the_block_boundaries():
    # Head lengths 0-199 with tails of 0-199 bytes: each side of the 55/56/64-byte padding edges.
    digester = Digester()
    for n in range(200):
        assert digester._Digester__get_hash(["x" * n]) == sha1_of_items(["x" * n])
    for head in (0, 1, 54, 55, 56, 63, 64, 65, 118, 119, 120, 127, 128, 129):
        issues = [{"checker": "c" * head, "rule": "", "msg": "", "revision": "r" * tail} for tail in range(200)]
        params = {"result": [{"path": "", "issues": issues}], "repo_id": "g", "issue_revision_merge_flag": True}
        digester.normal_hash(params, False)
        for tail, issue in enumerate(issues):
            assert issue["g_issue_hash"] == sha1_of_items(["c" * head, "", "", "", "g", "r" * tail])
            assert issue["issue_hash"] == sha1_of_items(["c" * head, "", "", "", "", "r" * tail])


def test_cms_and_ccn_hash():
    rng = random.Random(77)
    detail = [{"path": awkward(rng, 0.05), "Category": "FILE", "issues": [
        {"Name": awkward(rng, 0.05), "Scope": awkward(rng), "Category": rng.choice(["CALL", "STEP"]),
         "StepID": awkward(rng), "Depth": 1} for _ in range(rng.randrange(0, 6))]} for _ in range(60)]
    params = {"result": {"detail": detail}, "repo_id": awkward(rng), "project_id": awkward(rng)}
    logger = quiet()
    try:
        Digester("k").cms_hash(params)
        Digester("k").ccn_hash(params)
    finally:
        logger.disabled = False
    repo, project = params["repo_id"], params["project_id"]
    for record in detail:
        path = record["path"]
        assert (record["hash"], record["g_hash"]) == (sha1_of_items([path, project], "k"),
                                                      sha1_of_items([path, repo], "k"))
        assert (record["file_hash"], record["g_file_hash"]) == (sha1_of_items([path + project], "k"),
                                                                sha1_of_items([path + repo], "k"))
        for issue in record["issues"]:
            step = [issue["StepID"]] if issue["Category"] == "CALL" else []
            items = [path, issue["Name"], issue["Scope"]]
            assert issue["g_hash"] == sha1_of_items(items + [repo] + step, "k")
            assert issue["hash"] == sha1_of_items(items + [project] + step, "k")
