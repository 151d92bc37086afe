"""util.digestkit.digester against a plain Python version of the same rules (digest_yardstick.py).

- normal_hash over 10k files x 100 issues, against the yardstick's normal_hash and against the SHA-1
  floor: OpenSSL's low-level SHA-1 over the same texts, already UTF-8, with each issue's shared start
  hashed once (sha1_floor.c; its EVP form beside it for context);
- the detail pass over 1k files x 20k lines with 100 issues each, against reading and decoding the
  same files (and, for context, the yardstick's detail pass).
"""
import ctypes
import hashlib
import logging
import os
import random
import statistics
import subprocess
import time


import harness  # noqa: F401,E402  (the staged modules on the import path)
import digest_yardstick  # noqa: E402
from util.digestkit.digester import Digester  # noqa: E402

CACHE = "/tmp/bench-cache/digester"
CHECKERS = ["NULL_POINTER_DEREF", "RESOURCE_LEAK", "UNINIT_VAR", "ARRAY_OVERRUN", "DEAD_CODE"]
MESSAGES = ["Pointer 'p' returned from 'lookup(key)' may be null and is dereferenced at line %d",
            "Resource 'fh' acquired by 'fopen' at line %d is not released on every path",
            "变量 'count' 在第 %d 行使用前未初始化",
            "Index 'i' may exceed the bounds of buffer 'buf' (size 64) at line %d"]


def median_runs(repeat, *fns):
    """Medians of alternating runs of the calls."""
    times = [[] for _ in fns]
    for _ in range(repeat):
        for fn, out in zip(fns, times):
            start = time.perf_counter()
            fn()
            out.append(time.perf_counter() - start)
    return [statistics.median(t) for t in times]


def median_pair(first, second, repeat):
    return median_runs(repeat, first, second)


class Sha1Floor:
    """sha1_floor.c built once into CACHE and given the texts of one params map, packed back to back."""

    def __init__(self, params):
        source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sha1_floor.c")
        with open(source, "rb") as fh:
            tag = hashlib.sha1(fh.read()).hexdigest()[:12]
        lib = os.path.join(CACHE, "sha1_floor-%s.so" % tag)
        if not os.path.exists(lib):
            os.makedirs(CACHE, exist_ok=True)
            subprocess.run(["cc", "-O2", "-Wall", "-Wextra", "-Werror", "-shared", "-fPIC", "-o", lib + ".tmp",
                            source, "-lcrypto"], check=True)
            os.replace(lib + ".tmp", lib)
        self.lib = ctypes.CDLL(lib)
        texts, offset, files, issues = [], 0, [], []

        def put(text):
            nonlocal offset
            data = text.encode("UTF-8")
            texts.append(data)
            offset += len(data)
            return [offset - len(data), len(data)]

        repo, project = str(params.get("repo_id", "")), str(params.get("project_id", ""))
        for record in params["result"]:
            files += put(record["path"])
            for issue in record.get("issues") or ():
                issues += put("-".join([issue["checker"], issue["rule"], issue["msg"], record["path"], ""]))
                issues += put(repo) + put(project)
        self.texts = b"".join(texts)
        self.files = (ctypes.c_uint32 * len(files))(*files)
        self.issues = (ctypes.c_uint32 * len(issues))(*issues)
        self.n_files, self.n_issues = len(files) // 2, len(issues) // 6
        self.out = ctypes.create_string_buffer(20 * (self.n_files + 2 * self.n_issues))

    def _args(self):
        return (self.texts, self.files, ctypes.c_size_t(self.n_files), self.issues, ctypes.c_size_t(self.n_issues),
                self.out)

    def low_level(self):
        self.lib.floor_low_level(*self._args())

    def evp(self):
        if not self.lib.floor_evp(*self._args()):
            raise RuntimeError("EVP SHA-1 failed")

    def check(self, params):
        """The floor's digests are the module's: it hashes the same texts."""
        hexes = [r["file_hash"] for r in params["result"]]
        for record in params["result"]:
            for issue in record.get("issues") or ():
                hexes += [issue["g_issue_hash"], issue["issue_hash"]]
        for run in (self.low_level, self.evp):
            self.out[:] = bytes(len(self.out))
            run()
            if self.out.raw != bytes.fromhex("".join(hexes)):
                raise AssertionError("the SHA-1 floor (%s) does not give the module's digests" % run.__name__)


def issue_params(files, issues, rng):
    result = []
    for f in range(files):
        path = "src/module_%03d/file_%04d.cpp" % (f % 97, f)
        result.append({"path": path, "issues": [
            {"checker": rng.choice(CHECKERS), "rule": "CWE-%d" % rng.randrange(100, 900),
             "msg": rng.choice(MESSAGES) % rng.randrange(1, 20000), "revision": "r%d" % rng.randrange(10 ** 6),
             "line": rng.randrange(1, 20001)} for _ in range(issues)]})
    return {"result": result, "repo_id": "4f2a9c0e61b84d7a", "project_id": 31337}


def source_tree(files, lines, rng):
    """CACHE/src with `files` files of `lines` lines of C-like text, made once."""
    root = os.path.join(CACHE, "src")
    done = os.path.join(root, ".ready-%d-%d" % (files, lines))
    if os.path.exists(done):
        return root
    words = ["int", "return", "if", "(", ")", "{", "}", "count", "buf[i]", "=", "+", "ptr->next;", "0;", "//", "注释"]
    variants = []
    for v in range(8):
        out = []
        for n in range(lines):
            depth = rng.randrange(0, 4)
            out.append("    " * depth + " ".join(rng.choice(words) for _ in range(rng.randrange(0, 9))))
        variants.append(("\n".join(out) + "\n").encode("utf-8"))
    for f in range(files):
        path = os.path.join(root, "src/module_%03d/file_%04d.cpp" % (f % 97, f))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as fh:
            fh.write(variants[f % len(variants)])
    open(done, "w").close()
    return root


def main():
    logging.getLogger("util.digestkit.digester").disabled = True
    rng = random.Random(12)

    params = issue_params(10_000, 100, rng)
    digest_yardstick.normal_hash(params)   # both then overwrite fields that exist
    Digester().normal_hash(params, False)
    floor = Sha1Floor(params)
    floor.check(params)
    module, python, low_level, evp = median_runs(5, lambda: Digester().normal_hash(params, False),
                                                 lambda: digest_yardstick.normal_hash(params),
                                                 floor.low_level, floor.evp)
    print("normal_hash 10k files x 100 issues: module %.3f s, python %.3f s, speed-up %.1fx (target >= 5x)"
          % (module, python, python / module), flush=True)
    print("normal_hash 10k files x 100 issues: module %.3f s, SHA-1 floor %.3f s, ratio %.2fx (target <= 2x); "
          "EVP floor %.3f s" % (module, low_level, module / low_level, evp), flush=True)
    del params, floor

    params = issue_params(1_000, 100, rng)
    params["source_dir"] = source_tree(1_000, 20_000, rng)
    calc = Digester()
    calc._Digester__add_issue_detail_hash(params)   # warm the page cache
    digest_yardstick.read_and_decode(params)
    module, floor = median_pair(lambda: calc._Digester__add_issue_detail_hash(params),
                                lambda: digest_yardstick.read_and_decode(params), 5)
    start = time.perf_counter()
    digest_yardstick.add_issue_detail_hash(params)
    python = time.perf_counter() - start
    print("detail pass 1k files x 20k lines x 100 issues: module %.3f s, read+decode %.3f s, ratio %.2fx "
          "(target <= 2x); python detail pass %.3f s" % (module, floor, module / floor, python), flush=True)


if __name__ == "__main__":
    main()
