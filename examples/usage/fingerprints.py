"""Digester (util.digestkit.digester): SHA-1 fingerprints of the files and issues of a tool's result.

The source file the detail hash reads is written here, under a temporary directory.
"""
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.environ.get("STAGE_DIR") or os.path.join(HERE, "..", "..", "build", "stage"))

from util.digestkit.digester import Digester  # noqa: E402


def main():
    with tempfile.TemporaryDirectory(prefix="fingerprints-") as source_dir:
        with open(os.path.join(source_dir, "main.c"), "w") as f:
            f.write("int main(void) {\n    char *p = find();\n    return p->len;\n}\n")

        params = {"project_id": 42, "repo_id": "a1b2c3", "source_dir": source_dir,
                  "result": [{"path": "main.c", "issues": [
                      {"checker": "NULL_DEREF", "rule": "CWE-476", "msg": "p may be null", "line": 3}]}]}
        filled = Digester().normal_hash(params, True)    # True: also the detail hash over the source line
        assert filled is params                          # the same map, filled in
        record = params["result"][0]
        issue = record["issues"][0]
        print("file_hash        %s" % record["file_hash"])
        print("issue_hash       %s  (project-scoped)" % issue["issue_hash"])
        print("g_issue_hash     %s  (repository-scoped)" % issue["g_issue_hash"])
        print("issuedetail_hash %s  (over %r)" % (issue["issuedetail_hash"], "return p->len;"))

        ccn = {"project_id": 42, "repo_id": "a1b2c3", "result": {"detail": [{"path": "main.c"}]}}
        Digester(tmp_key="salt").ccn_hash(ccn)           # a key changes every fingerprint
        print("ccn file_hash    %s" % ccn["result"]["detail"][0]["file_hash"])

        assert len(issue["issue_hash"]) == 40 and issue["issue_hash"] != issue["g_issue_hash"]
    return 0


if __name__ == "__main__":
    sys.exit(main())
