"""A path a caller names is that one file, whatever characters it holds. git reads a pathspec as a
pattern ("[ab].txt" names a.txt and b.txt, a leading ":" starts pathspec magic), and a host may switch
every pathspec to globs or to case-blind matching; names like `pages/[id].tsx` are ordinary in real
trees."""
import pytest

from src import _scmbase as base
from tests.support.gitrepos import GitRepoBuilder, file_url, git, push, rev_parse, write_files

# Each file changes its own line (its place here, from 1) in the second commit, so an answer that
# merged several files shows.
FILES = ["a.txt", "b.txt", "c.txt", "[ab].txt", "*.txt", "?.txt", ":c.txt"]
PATTERNS = FILES[3:]

# What a host may have switched on for every pathspec.
HOST_SWITCHES = [{}, {"GIT_GLOB_PATHSPECS": "1"}, {"GIT_ICASE_PATHSPECS": "1"}, {"GIT_NOGLOB_PATHSPECS": "1"}]


def _ids(switch):
    return " ".join(switch) or "no switch"


def _text(changed_line=None):
    return "".join(("changed %d\n" if i == changed_line else "line %d\n") % i for i in range(1, 9))


@pytest.fixture(scope="module")
def named(tmp_path_factory, git_env):
    """(working copy, [first commit, second commit]); every file also has an uncommitted last line."""
    builder = GitRepoBuilder(tmp_path_factory.mktemp("names"))
    wt = builder.worktree("names")
    commits = []
    for changed in (False, True):
        write_files(wt, {name: _text(i + 1 if changed else None) for i, name in enumerate(FILES)})
        git("add", "-A", cwd=wt)  # no pathspec: these names are patterns to git too
        git("commit", "-q", "-m", "second" if changed else "first", cwd=wt, date=builder.next_date())
        commits.append(rev_parse(wt))
    write_files(wt, {name: _text(i + 1) + "dirty\n" for i, name in enumerate(FILES)})
    return wt, commits


@pytest.mark.parametrize("switch", HOST_SWITCHES, ids=_ids)
@pytest.mark.parametrize("name", PATTERNS)
def test_a_name_holding_pattern_characters_is_that_one_file(name, switch, named, make_driver, monkeypatch):
    wt, (first, second) = named
    plain = git("diff", first, second, "--", ":(literal)" + name, cwd=wt)
    for key, value in switch.items():
        monkeypatch.setenv(key, value)
    line = FILES.index(name) + 1
    driver = make_driver(dst=str(wt))

    assert driver.diff_lines(name, first, second) == base.DiffInfo(add=[line], delete=[line])
    assert driver.diff_lines(name, None, second) == base.DiffInfo(add=[line], delete=[line])
    assert driver.diff(name, first, second) == plain and plain.count("diff --git") == 1
    assert [b.revision for b in driver.blame(name)] == [second if i == line else first for i in range(1, 9)]
    assert driver.check_versioned_file(name) is True
    assert [r.revision for r in driver.log(path=name)] == [second, first]
    assert driver.diff_summarize(name, first, second) == [base.DiffPath(name, "mod")]
    assert [(d.path, d.add_num, d.del_num) for d in driver.diff_linenum(second, path=name)] == [(name, 1, 1)]
    assert driver.get_uncommit_files(name) == [base.DiffPath(name, "mod")]
    assert driver.get_file_list(name) == [name]


@pytest.mark.parametrize("switch", HOST_SWITCHES, ids=_ids)
def test_a_pattern_that_names_no_file_is_not_versioned(switch, named, make_driver, monkeypatch):
    for key, value in switch.items():
        monkeypatch.setenv(key, value)
    wt, _ = named
    driver = make_driver(dst=str(wt))
    # Each of these, read as a pattern or case-blind, would name files of the tree.
    for name in ["[xa].txt", "a*", "?.tx?", ":a.txt", "A.TXT", ":(icase)A.TXT"]:
        assert driver.check_versioned_file(name) is False, name


@pytest.mark.parametrize("switch", HOST_SWITCHES, ids=_ids)
def test_clean_of_one_path_deletes_that_path_alone(switch, make_driver, tmp_path, monkeypatch):
    wt = tmp_path / "wc"
    git("init", "-q", str(wt), cwd=tmp_path)
    git("commit", "-q", "--allow-empty", "-m", "init", cwd=wt)
    write_files(wt, {"junk[1].txt": "j", "junk1.txt": "j", "JUNK[1].TXT": "j"})
    for key, value in switch.items():
        monkeypatch.setenv(key, value)
    make_driver(dst=str(wt)).clean("junk[1].txt")
    assert sorted(p.name for p in wt.iterdir()) == [".git", "JUNK[1].TXT", "junk1.txt"]


def test_a_submodule_whose_path_holds_pattern_characters_is_fetched(make_driver, git_repo_builder, tmp_path):
    builder = git_repo_builder
    lib = builder.bare("lib")
    lib_wt = builder.worktree("lib", origin=file_url(lib))
    builder.commit(lib_wt, {"lib.txt": "lib\n"}, "lib")
    push(lib_wt)
    top = builder.bare("top")
    top_wt = builder.worktree("top", origin=file_url(top))
    builder.commit(top_wt, {"top.txt": "top\n"}, "top")
    # A plain "git submodule add" reads the path as a pathspec too.
    git("--literal-pathspecs", "submodule", "add", "-q", file_url(lib), ":lib", cwd=top_wt)
    builder.commit(top_wt, {}, "add :lib")
    push(top_wt)

    wt = tmp_path / "wc"
    make_driver(file_url(top), dst=str(wt)).checkout()
    assert (wt / ":lib" / "lib.txt").read_text() == "lib\n"
