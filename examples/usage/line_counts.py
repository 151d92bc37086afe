"""LineTallyHandler (tool.util.linetally): line counts of a source tree with cloc, per file and per
language, and the change between two trees.

The trees are written here, under a temporary directory.
"""
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.environ.get("STAGE_DIR") or os.path.join(HERE, "..", "..", "build", "stage"))

from tool.util.linetally import LineTallyHandler  # noqa: E402


def write(root, files):
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(text)


def main():
    with tempfile.TemporaryDirectory(prefix="line-counts-") as tmp:
        task_dir, src, last = (os.path.join(tmp, name) for name in ("task", "src", "last"))
        os.mkdir(task_dir)
        write(src, {"main.c": "/* entry */\nint main(void) {\n\n    return 0;\n}\n",
                    "tools/gen.py": "print('hello')\n"})
        write(last, {"main.c": "int main(void) {\n    return 1;\n}\n"})

        tally = LineTallyHandler(task_dir, include_languages=["c", "python"])  # cloc's reports go to task_dir
        files = tally.total_count(src)                   # {path relative to src: line record}
        main_c = files["main.c"]
        print("main.c: %s, %d code, %d comment, %d blank, change %r" % (
            main_c["language"], main_c["code_line_num"], main_c["comment_line_num"], main_c["blank_line_num"],
            main_c["change_type"]))                      # a full scan counts every line as added: 'add'
        summary = tally.count_summary(files)             # file_num, line counts, change counters
        print("tree:   %d files, %d lines" % (summary["file_num"], summary["total_line_num"]))
        by_language = tally.total_count_with_languages(src)    # {cloc's language name: line record}
        for language, record in by_language.items():
            print("lang:   %s %d files, %d code" % (language, record["file_num"], record["code_line_num"]))
        changes = LineTallyHandler(task_dir, incr_scan=True).diff_count(src, last)  # {path: change counters}
        print("change: main.c %s" % {k: v for k, v in changes["main.c"].items() if v})

        assert sorted(files) == ["main.c", "tools/gen.py"] and main_c["code_line_num"] == 3
    return 0


if __name__ == "__main__":
    sys.exit(main())
