"""Line counts of a source tree with tool.util.linetally (real cloc), as a scan reports them.

    python3 examples/linetally_demo.py [<directory>]    # this repository when none is given

examples/demo.py calls show() on the working copy it cloned.
"""
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.environ.get("STAGE_DIR") or os.path.join(HERE, "..", "build", "stage"))

from tool.util.linetally import LineTallyHandler  # noqa: E402


def show(tree, tmp):
    """Prints the per-language counts, the summary and the change against an edited copy of `tree`."""
    task_dir = tempfile.mkdtemp(prefix="linetally-", dir=tmp)
    tally = LineTallyHandler(task_dir)
    for language, record in tally.total_count_with_languages(tree).items():
        print("lines:      %-14s %3d files %6d code %5d comment %5d blank"
              % (language, record["file_num"], record["code_line_num"], record["comment_line_num"],
                 record["blank_line_num"]))
    files = tally.total_count(tree)
    summary = tally.count_summary(files)
    print("line total: %d files, %d lines (%d code)"
          % (summary["file_num"], summary["total_line_num"], summary["code_line_num"]))

    # The last tree of an incremental scan: the same files, one of them shorter, one more file.
    last = os.path.join(task_dir, "last tree")
    shutil.copytree(tree, last, ignore=shutil.ignore_patterns(".git"))
    if files:
        first = sorted(files)[0]
        with open(os.path.join(last, first), "a") as fh:
            fh.write("\n")
        with open(os.path.join(tree, first), "a") as fh:
            fh.write("int demo_added_line;\n")
    with open(os.path.join(last, "removed_since.py"), "w") as fh:
        fh.write("print('gone')\n")
    diff = LineTallyHandler(task_dir, incr_scan=True).diff_count(tree, last)
    for path, record in diff.items():
        if record.get("change_type") == "del" or any(record[k] for k in record if k.endswith("_line_num")):
            print("changed:    %-20s %s" % (path, {k: v for k, v in record.items()
                                                   if k.endswith("_line_num") and v}))


if __name__ == "__main__":
    with tempfile.TemporaryDirectory(prefix="linetally-demo-") as work:
        source = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..")
        tree = os.path.join(work, "tree")
        shutil.copytree(source, tree, ignore=shutil.ignore_patterns(".git", "build"))
        show(tree, work)
