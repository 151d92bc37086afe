"""Fixture repositories of the diff tests (fixed dates, so the ids are stable)."""
from dataclasses import dataclass, field

from tests.support import gitrepos
from tests.support.gitrepos import file_url, git, push

REWRITE_OLD = "".join("old line %d\n" % i for i in range(1, 13))
REWRITE_NEW = "".join("new line %d\n" % i for i in range(1, 13))
MANY_OLD = "".join("line %d\n" % i for i in range(1, 31)).replace("line 8\n", "int main()\n")
MANY_NEW = MANY_OLD.replace("line 10\n", "line ten\n").replace("line 25\n", "line 25\nline 25b\n")


@dataclass
class DiffRepo:
    path: str
    commits: dict = field(default_factory=dict)


def build_diff_repo(builder):
    """One history with every kind of change the diff queries tell apart.

    root:   "old name.txt", keep.txt, gone.txt, query.sql, tail.txt (no final newline),
            rewrite.txt (12 lines), data.bin, src/many.c
    change: rename "old name.txt" -> new_name.txt, delete gone.txt, add later.txt, drop "-- sql"
            and change z in query.sql, change tail.txt (still no final newline), rewrite all 12 lines
            of rewrite.txt, change data.bin, two hunks in src/many.c
    typechange: keep.txt becomes a symbolic link
    side + merge: a merge commit (side branch changes side.txt)
    """
    wt = builder.worktree("diffs")
    c = {}
    c["root"] = builder.commit(wt, {
        "old name.txt": "alpha\nbeta\ngamma\n",
        "keep.txt": "k\n",
        "gone.txt": "bye\nfor now\n",
        "query.sql": "x\n-- sql\ny\nz\n",
        "tail.txt": "first\nno newline",
        "rewrite.txt": REWRITE_OLD,
        "data.bin": b"\x00\x01\x02binary\x00" * 10,
        "src/many.c": MANY_OLD,
    }, "root")
    git("mv", "old name.txt", "new_name.txt", cwd=wt)
    c["change"] = builder.commit(wt, {
        "gone.txt": None,
        "later.txt": "added\nlater\n",
        "query.sql": "x\ny\nZ\n",
        "tail.txt": "first\nstill no newline",
        "rewrite.txt": REWRITE_NEW,
        "data.bin": b"\x00\x03binary\x00" * 10,
        "src/many.c": MANY_NEW,
    }, "change")
    (wt / "keep.txt").unlink()
    (wt / "keep.txt").symlink_to("later.txt")
    git("add", "-A", cwd=wt)
    c["typechange"] = builder.commit(wt, {}, "typechange")
    gitrepos.create_branch(wt, "side", checkout=True)
    c["side"] = builder.commit(wt, {"side.txt": "side\n"}, "side")
    gitrepos.checkout(wt, "master")
    c["main"] = builder.commit(wt, {"later.txt": "added\nlater\nmain\n"}, "main")
    c["merge"] = builder.merge(wt, "side", "merge side")
    return DiffRepo(str(wt), c)


@dataclass
class SubmoduleDiffRepo:
    """Top repository with submodule "a" (changed between t1 and t2, incl. a rename and a file two
    levels below its top) and, from t2 on, submodule "x" holding y holding z."""
    path: str
    commits: dict = field(default_factory=dict)   # t1, t2, t3 of the top
    a: dict = field(default_factory=dict)         # a1, a2
    nested: dict = field(default_factory=dict)    # x, y, z: their commits


def build_submodule_diff_repo(builder):
    def repo(name, files, message):
        bare = builder.bare(name)
        wt = builder.worktree(name, origin=file_url(bare))
        commit = builder.commit(wt, files, message)
        push(wt)
        return bare, wt, commit

    z_bare, _, z1 = repo("z", {"z.txt": "z\n"}, "z")
    y_bare, y_wt, _ = repo("y", {"y.txt": "y\n"}, "y")
    gitrepos.add_submodule(y_wt, file_url(z_bare), "z")
    y1 = builder.commit(y_wt, {}, "y: add z")
    push(y_wt)
    x_bare, x_wt, _ = repo("x", {"x.txt": "x\n"}, "x")
    gitrepos.add_submodule(x_wt, file_url(y_bare), "y")
    x1 = builder.commit(x_wt, {}, "x: add y")
    push(x_wt)

    a_bare, a_wt, a1 = repo("a", {"old a.txt": "one\ntwo\nthree\n", "lib/deep/f.txt": "f1\n"}, "a1")
    git("mv", "old a.txt", "new a.txt", cwd=a_wt)
    a2 = builder.commit(a_wt, {"lib/deep/f.txt": "f2\n"}, "a2")
    push(a_wt)

    top_bare = builder.bare("top")
    top = builder.worktree("top", origin=file_url(top_bare))
    builder.commit(top, {"top.txt": "top\n"}, "top")
    git("submodule", "add", "-q", file_url(a_bare), "a", cwd=top)
    git("-C", "a", "checkout", "-q", a1, cwd=top)
    git("add", "a", cwd=top)
    t1 = builder.commit(top, {}, "t1")
    git("-C", "a", "checkout", "-q", a2, cwd=top)
    git("add", "a", cwd=top)
    gitrepos.add_submodule(top, file_url(x_bare), "x")
    t2 = builder.commit(top, {}, "t2")
    t3 = builder.commit(top, {"top.txt": "top\nmore\n"}, "t3")
    push(top)

    clone = builder.clone(file_url(top_bare), "top", "--recursive")
    return SubmoduleDiffRepo(str(clone), {"t1": t1, "t2": t2, "t3": t3}, {"a1": a1, "a2": a2},
                             {"x": x1, "y": y1, "z": z1})
