"""TaskRunner (task.jobpilot): one analysis task from its request file to the host's TaskResponse.

Runs against the host stand-ins of the staging tree (its tool "samplelint"); the task directory is
made here, under a temporary directory.
"""
import json
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.environ.get("STAGE_DIR") or os.path.join(HERE, "..", "..", "build", "stage"))

from task.jobpilot import TaskRunner  # noqa: E402


def main():
    start = os.getcwd()
    with tempfile.TemporaryDirectory(prefix="task-run-") as task_dir:
        request = os.path.join(task_dir, "task_request.json")
        with open(request, "w") as f:
            json.dump({"task_name": "samplelint", "task_dir": task_dir, "execute_processes": ["analyze"],
                       "task_params": {"project_id": 42, "task_scene": "normal"}}, f)

        runner = TaskRunner(request, os.path.join(task_dir, "task_response.json"))
        try:
            response = runner.run_task()                 # the host's TaskResponse
            print("ran in:   %s" % os.path.relpath(os.getcwd(), task_dir))  # the host's WORK_DIR, left there
        finally:
            os.chdir(start)
        print("response: %r" % (response,))

        assert response.message == "succeed"
    return 0


if __name__ == "__main__":
    sys.exit(main())
