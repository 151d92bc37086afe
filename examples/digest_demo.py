"""Puts issue fingerprints on a small tool result the way the host's task does: DefectMark with each
hash kind, over source files written here (offline).

    make demo      # runs this after the driver demo
"""
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
_STAGE = os.environ.get("STAGE_DIR") or os.path.join(HERE, "..", "build", "stage")
if _STAGE not in sys.path:
    sys.path.insert(0, _STAGE)

from task.basic.datahandler.defectmark import (  # noqa: E402
    CCN_ISSUE_HASH, CMS_ISSUE_HASH, NORMAL_ISSUE_HASH, DefectMark)

SOURCE = """int lookup(const char *key) {
    char *p = find(key);
    return p->len;
}

int main(void) {
    char *p = find("x");
    return p->len;
}
"""


def main():
    with tempfile.TemporaryDirectory(prefix="digest-demo-") as source_dir:
        with open(os.path.join(source_dir, "lookup.c"), "w") as fh:
            fh.write(SOURCE)

        handler = DefectMark(NORMAL_ISSUE_HASH)
        params = {"source_dir": source_dir, "repo_id": "a1b2c3", "project_id": 42,
                  "checktool": {"envs": "ISSUE_DETAIL_SPLIT=True"},
                  "result": [{"path": "lookup.c", "issues": [
                      {"checker": "NULL_DEREF", "rule": "CWE-476", "msg": "p may be null", "line": 3},
                      {"checker": "NULL_DEREF", "rule": "CWE-476", "msg": "p may be null", "line": 8}]}]}
        handler.run(params)
        record = params["result"][0]
        print("%s handler, normal kind: file %s  file_hash %s" % (
            DefectMark.get_tool_handle_type_name(), record["path"], record["file_hash"]))
        lines = SOURCE.splitlines()
        for issue in record["issues"]:
            print("  line %d: issue_hash %s  g_issue_hash %s" % (issue["line"], issue["issue_hash"], issue["g_issue_hash"]))
            print("          issuedetail_hash %s  over %r and its occurrence in the file"
                  % (issue["issuedetail_hash"], lines[issue["line"] - 1].strip()))

        ccn = {"project_id": 42, "repo_id": "a1b2c3", "result": {"detail": [{"path": "lookup.c"}]}}
        DefectMark(CCN_ISSUE_HASH).run(ccn)
        record = ccn["result"]["detail"][0]
        print("ccn kind:  file_hash %s  g_file_hash %s" % (record["file_hash"], record["g_file_hash"]))

        trace = [{"Name": "main", "Scope": "lookup.c", "Category": "CALL", "StepID": 1, "Depth": 1},
                 {"Name": "find", "Scope": "lookup.c", "Category": "STEP", "Depth": 2}]
        cms = {"project_id": 42, "repo_id": "a1b2c3",
               "result": {"detail": [{"path": "lookup.c", "Category": "FILE", "issues": trace}]}}
        DefectMark(CMS_ISSUE_HASH).run(cms)
        for entry in trace:
            print("cms kind:  %-4s depth %d hash %s  parent %s %s" % (
                entry["Name"], entry["Depth"], entry["hash"], entry["parent_type"], entry["parent_hash"]))


if __name__ == "__main__":
    main()
