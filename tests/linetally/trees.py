"""Source trees of known line counts for the line counter's tests."""
import os


def write_tree(root, files):
    """Creates `files` ({relative path: text}) under root; returns root as a str."""
    for rel, text in files.items():
        path = os.path.join(str(root), rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    return str(root)


C_FILE = "int a;\n\n/* note */\nint b;\nint c;\n"          # code 3, comment 1, blank 1
PY_FILE = "# head\nx = 1\n\n\ny = 2\n"                        # code 2, comment 1, blank 2
