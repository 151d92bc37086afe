"""The README's "Using the modules": every example under examples/usage runs, and every snippet the
README shows is its example's own code."""
import os
import re
import subprocess
import sys

import pytest

from tests.conftest import REPO, STAGE

USAGE = REPO / "examples" / "usage"
EXAMPLES = sorted(p.name for p in USAGE.glob("*.py"))


def readme_snippets():
    """{example file name: [snippet lines]} of the README's "Using the modules" section."""
    text = (REPO / "README.md").read_text()
    section = text.split("## Using the modules", 1)[1].split("\n## ", 1)[0]
    found = {}
    for match in re.finditer(r"^### [^\n]*\(examples/usage/(\w+\.py)\)+\n\n```python\n(.*?)```", section, re.M | re.S):
        found[match.group(1)] = [line for line in match.group(2).splitlines() if line.strip()]
    return found


def test_the_readme_shows_each_of_the_ten_modules_once():
    assert sorted(readme_snippets()) == EXAMPLES and len(EXAMPLES) == 10


@pytest.mark.parametrize("name", EXAMPLES)
def test_snippet_lines_are_the_examples_own_in_order(name):
    code = (USAGE / name).read_text().splitlines()
    at = 0
    for line in readme_snippets()[name]:
        while at < len(code) and line.strip() not in code[at]:
            at += 1
        assert at < len(code), "README line not in %s (in this order): %s" % (name, line)
        at += 1


@pytest.mark.parametrize("name", EXAMPLES)
def test_example_runs(name, tmp_path):
    done = subprocess.run([sys.executable, str(USAGE / name)], cwd=tmp_path, capture_output=True, text=True,
                          env={**os.environ, "STAGE_DIR": str(STAGE)}, timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout.strip()
    assert list(tmp_path.iterdir()) == []  # nothing left in the current directory: no command logs
