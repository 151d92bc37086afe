"""A user's cloc options file (~/.config/cloc/options.txt) changes no count: the three counts in a HOME
holding one give what they give in a HOME without one."""
import json
import os
import subprocess

import pytest

from tests.linetally.test_diff import trees  # noqa: F401  (the fixture)

# Each changes what plain cloc counts in the trees of test_diff: it drops the C files, the lib
# directory, the Python files, or every file but util.c. The last mixes the file's other spellings.
OPTIONS = [
    "exclude-lang=C\n",
    "exclude-dir=lib\n",
    "exclude-ext=py\n",
    "match-f=util\n",
    "# the user's own\n\n--exclude-lang C\n  --match-f=same\nexclude_dir lib\n",
]


def home_with(root, options):
    home = root / "home"
    (home / ".config" / "cloc").mkdir(parents=True)
    if options is not None:
        (home / ".config" / "cloc" / "options.txt").write_text(options)
    return str(home)


def counts(lt, task_dir, current, last):
    h = lt.LineTallyHandler(task_dir)
    return (h.total_count(current), h.total_count_with_languages(current),
            lt.LineTallyHandler(task_dir, incr_scan=True).diff_count(current, last))


@pytest.mark.parametrize("options", OPTIONS)
def test_counts_ignore_the_users_options_file(lt, trees, tmp_path, monkeypatch, options):  # noqa: F811
    current, last = trees
    monkeypatch.setenv("HOME", home_with(tmp_path / "clean", None))
    os.makedirs(tmp_path / "task clean")
    clean = counts(lt, str(tmp_path / "task clean"), current, last)
    assert len(clean[0]) == 3 and len(clean[2]) == 4

    monkeypatch.setenv("HOME", home_with(tmp_path / "lived-in", options))
    # The file is live: plain cloc counts otherwise with it.
    plain = subprocess.run(["cloc", current, "--json", "--quiet"], capture_output=True, text=True, check=True)
    assert json.loads(plain.stdout)["header"]["n_files"] < 3
    os.makedirs(tmp_path / "task lived-in")
    assert counts(lt, str(tmp_path / "task lived-in"), current, last) == clean
