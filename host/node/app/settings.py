"""Stand-in of the host's worker settings."""

# Where a task does its work; relative paths lie inside the task directory.
WORK_DIR = "workdir"
