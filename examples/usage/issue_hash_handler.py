"""DefectMark (task.basic.datahandler.defectmark): the data handler that puts fingerprints on a tool's
result, with the Digester operation of its hash kind.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.environ.get("STAGE_DIR") or os.path.join(HERE, "..", "..", "build", "stage"))

from task.basic.datahandler.defectmark import CMS_ISSUE_HASH, NO_ISSUE_HASH, DefectMark  # noqa: E402


def main():
    print("handler type: %s" % DefectMark.get_tool_handle_type_name())  # 'set_issue_hash'

    handler = DefectMark()
    handler.handle_type = CMS_ISSUE_HASH                 # the host sets it on the handler it builds
    trace = [{"Name": "main", "Scope": "main.c", "Category": "CALL", "StepID": 1, "Depth": 1},
             {"Name": "find", "Scope": "main.c", "Category": "STEP", "Depth": 2}]
    params = {"project_id": 42, "repo_id": "a1b2c3",
              "result": {"detail": [{"path": "main.c", "Category": "FILE", "issues": trace}]}}
    result = handler.run(params)                         # params itself, filled in
    for entry in trace:
        print("%-4s hash %s  parent %s %s" % (entry["Name"], entry["hash"], entry["parent_type"],
                                               entry["parent_hash"]))

    handler.handle_type = NO_ISSUE_HASH
    assert handler.run({"result": []}) == {"result": []}  # no fingerprints: params as it came
    assert result is params and trace[1]["parent_hash"] == trace[0]["hash"]
    return 0


if __name__ == "__main__":
    sys.exit(main())
