"""Runs one analysis task from a request file with TaskRunner through the host's stand-in task
machinery, then prints the response and the host calls the runner made, in order.

    make demo      # runs this after the driver demo
"""
import json
import logging
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
_STAGE = os.environ.get("STAGE_DIR") or os.path.join(HERE, "..", "build", "stage")
if _STAGE not in sys.path:
    sys.path.insert(0, _STAGE)

from task.jobpilot import TaskRunner  # noqa: E402
from util import calltrace  # noqa: E402


def main():
    start = os.getcwd()
    # The runner's own log lines go through the host's LogPrinter (a "LogPrinter" logger here).
    log = logging.getLogger("LogPrinter")
    handler = logging.StreamHandler(sys.stdout)
    handler.setFormatter(logging.Formatter("log:         %(message)s"))
    log.addHandler(handler)
    log.setLevel(logging.INFO)
    with tempfile.TemporaryDirectory(prefix="jobpilot-demo-") as task_dir:
        request = os.path.join(task_dir, "task_request.json")
        with open(request, "w") as fh:
            json.dump({"task_name": "samplelint", "task_dir": task_dir,
                       "execute_processes": ["analyze", "datahandle"],
                       "task_params": {"project_id": 42, "task_scene": "normal"}}, fh)
        calltrace.reset()
        try:
            response = TaskRunner(request, os.path.join(task_dir, "task_response.json")).run_task()
            print("task run in: %s" % os.path.relpath(os.getcwd(), task_dir))
        finally:
            os.chdir(start)  # the runner leaves the process in the work directory
        print("response:    %r" % (response,))
        for call in calltrace.CALLS:
            print("host call:   %s" % call.name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
