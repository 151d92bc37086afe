"""Builders of fixture repositories: plain git in subprocesses, fixed dates.

Functions take the directory to work in and run git with the current
os.environ (the tests' isolated one, see gitenv.py). `GitRepoBuilder` adds a
deterministic clock, so each commit it makes gets its own date and the same
build always yields the same commit ids.

The build_* functions lay out the shared scenarios and return a `Remote`
(or a subclass) naming the bare repository, its file:// URL and its commit ids.
"""

import hashlib
import os
import shutil
import subprocess
from dataclasses import dataclass, field
from pathlib import Path



class GitCommandError(RuntimeError):
    pass


def git(*args, cwd, input=None, check=True, date=None, env=None):
    """Run git in `cwd`; return its stdout without the trailing newline.

    `date` ("<epoch> <tz>") sets both author and committer date for this run.
    """
    run_env = dict(os.environ if env is None else env)
    if date is not None:
        run_env["GIT_AUTHOR_DATE"] = run_env["GIT_COMMITTER_DATE"] = date
    cmd = ["git", *(str(a) for a in args)]
    if isinstance(input, str):
        input = input.encode()
    proc = subprocess.run(cmd, cwd=cwd, env=run_env, input=input, capture_output=True)
    out = proc.stdout.decode("utf-8", "surrogateescape")
    if check and proc.returncode != 0:
        raise GitCommandError("%s (in %s) failed with %d:\n%s%s" % (
            " ".join(cmd), cwd, proc.returncode, out,
            proc.stderr.decode("utf-8", "replace")))
    return out.rstrip("\n")


def file_url(path):
    return Path(path).resolve().as_uri()


def make_bare(path):
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    git("init", "-q", "--bare", "--initial-branch=master", path, cwd=path.parent)
    return path


def make_worktree(path, origin=None):
    path = Path(path)
    path.mkdir(parents=True, exist_ok=True)
    git("init", "-q", "--initial-branch=master", cwd=path)
    if origin is not None:
        git("remote", "add", "origin", origin, cwd=path)
    return path


def write_files(worktree, files):
    """{relative path: str | bytes | None}; None deletes the file."""
    for rel, content in files.items():
        target = Path(worktree, rel)
        if content is None:
            target.unlink()
            continue
        target.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(content, bytes):
            target.write_bytes(content)
        else:
            with open(target, "w", encoding="utf-8", newline="") as fh:
                fh.write(content)


def commit_files(worktree, files, message, date=None):
    """Write `files`, stage exactly them and commit; returns the new commit id.

    With no files the commit is empty. `date` defaults to the fixed test date.
    """
    write_files(worktree, files)
    if files:
        git("add", "-A", "--", *files, cwd=worktree)
    git("commit", "-q", "--allow-empty", "-m", message, cwd=worktree, date=date)
    return rev_parse(worktree)


def rev_parse(repo, rev="HEAD"):
    return git("rev-parse", "--verify", "-q", rev, cwd=repo)


def create_branch(worktree, name, start="HEAD", checkout=False):
    if checkout:
        git("checkout", "-q", "-b", name, start, cwd=worktree)
    else:
        git("branch", name, start, cwd=worktree)
    return rev_parse(worktree, name)


def checkout(worktree, rev):
    git("checkout", "-q", rev, cwd=worktree)


def create_tag(worktree, name, rev="HEAD", message=None, date=None):
    """Annotated when `message` is given, else lightweight; returns the tag's object id."""
    if message is None:
        git("tag", name, rev, cwd=worktree)
    else:
        git("tag", "-a", "-m", message, name, rev, cwd=worktree, date=date)
    return rev_parse(worktree, "refs/tags/" + name)


def merge(worktree, rev, message, date=None, allow_unrelated=False):
    """Always a merge commit (--no-ff); returns its id."""
    args = ["merge", "-q", "--no-ff", "-m", message]
    if allow_unrelated:
        args.append("--allow-unrelated-histories")
    git(*args, rev, cwd=worktree, date=date)
    return rev_parse(worktree)


def push(worktree, *refspecs, remote="origin"):
    """Push `refspecs`; without any, every branch and tag."""
    refspecs = refspecs or ("refs/heads/*:refs/heads/*", "refs/tags/*:refs/tags/*")
    git("push", "-q", remote, *refspecs, cwd=worktree)


def add_submodule(worktree, url, path):
    """`git submodule add` (clones `url`); stages .gitmodules and the gitlink, commits nothing."""
    git("submodule", "add", "-q", url, path, cwd=worktree)


def add_gitlink(worktree, path, url, commit, name=None):
    """Record a submodule without contacting `url` (which may not exist): the case of a
    submodule that is missing or not accessible on its server. Stages, commits nothing."""
    name = name or path
    git("config", "-f", ".gitmodules", "submodule.%s.path" % name, path, cwd=worktree)
    git("config", "-f", ".gitmodules", "submodule.%s.url" % name, url, cwd=worktree)
    git("update-index", "--add", "--cacheinfo", "160000,%s,%s" % (commit, path), cwd=worktree)
    git("add", ".gitmodules", cwd=worktree)


def lfs_track(worktree, *patterns):
    """`git lfs track` (writes .gitattributes and installs the lfs hooks); stages .gitattributes."""
    git("lfs", "track", *patterns, cwd=worktree)
    git("add", ".gitattributes", cwd=worktree)


def clone(url, dest, *args):
    dest = Path(dest)
    dest.parent.mkdir(parents=True, exist_ok=True)
    git("clone", "-q", *args, url, dest, cwd=dest.parent)
    return dest


def copy_bare(src, dst):
    """An independent copy of a bare repository (same refs, same ids), e.g. to change
    a session-wide remote in one test."""
    shutil.copytree(src, dst, symlinks=True)
    return Path(dst)


class GitRepoBuilder:
    """Makes repositories below `root` with a deterministic clock: every commit, annotated
    tag and merge made through it is `step` seconds after the previous one."""

    def __init__(self, root, start=1700000000, step=60):
        self.root = Path(root)
        self._clock = start
        self._step = step

    def next_date(self):
        self._clock += self._step
        return "%d +0000" % self._clock

    def bare(self, name):
        return make_bare(self.root / "remotes" / (name + ".git"))

    def worktree(self, name, origin=None):
        return make_worktree(self.root / "work" / name, origin=origin)

    def clone(self, url, name, *args):
        return clone(url, self.root / "clones" / name, *args)

    def commit(self, worktree, files, message):
        return commit_files(worktree, files, message, date=self.next_date())

    def tag(self, worktree, name, rev="HEAD", message=None):
        return create_tag(worktree, name, rev, message,
                          date=None if message is None else self.next_date())

    def served_superproject(self, ext_server, ext_name, top_server, top_name):
        """A repository "ext" with one commit, served by `ext_server` as `ext_name`, and "top" with it as
        the submodule "ext" at that URL, served by `top_server` as `top_name`: (top URL, ext URL, ext's
        commit)."""
        ext = self.worktree("ext", origin=file_url(self.bare("ext")))
        ext_head = self.commit(ext, {"ext.txt": "ext\n"}, "ext: initial")
        push(ext)
        ext_url = ext_server.add_repo(ext_name, self.root / "remotes" / "ext.git")
        top = self.worktree("top", origin=file_url(self.bare("top")))
        self.commit(top, {"top.txt": "top\n"}, "top: initial")
        add_submodule(top, ext_url, "ext")
        self.commit(top, {}, "top: add ext")
        push(top)
        return top_server.add_repo(top_name, self.root / "remotes" / "top.git"), ext_url, ext_head

    def merge(self, worktree, rev, message, allow_unrelated=False):
        return merge(worktree, rev, message, date=self.next_date(),
                     allow_unrelated=allow_unrelated)


@dataclass(frozen=True)
class Remote:
    """A bare repository and what tests need to know of it. Shared ones (session
    fixtures) are read-only: copy them with `copy_bare` before changing anything."""
    bare: Path
    url: str                  # file:// URL of `bare`
    head: str                 # commit id of master (None without one)
    branches: dict            # branch name -> commit id
    tags: dict                # tag name -> commit id it points at (peeled)
    tag_objects: dict         # annotated tag name -> id of the tag object
    commits: dict = field(default_factory=dict)  # scenario label -> commit id

    @property
    def path(self):
        return str(self.bare)


def describe_remote(bare, commits=None, cls=Remote, **extra):
    branches, tags, tag_objects = {}, {}, {}
    listing = git("for-each-ref", "--format=%(refname) %(objectname) %(objecttype) %(*objectname)",
                  cwd=bare)
    for line in listing.splitlines():
        ref, oid, kind, peeled = (line.split(" ") + [""])[:4]
        if ref.startswith("refs/heads/"):
            branches[ref[len("refs/heads/"):]] = oid
        elif ref.startswith("refs/tags/"):
            name = ref[len("refs/tags/"):]
            tags[name] = peeled if kind == "tag" else oid
            if kind == "tag":
                tag_objects[name] = oid
    return cls(bare=Path(bare), url=file_url(bare), head=branches.get("master"), branches=branches,
               tags=tags, tag_objects=tag_objects, commits=dict(commits or {}), **extra)


def build_simple_remote(builder, name="simple"):
    """master: root -> second -> third; branch "dev-old" off second with one commit;
    annotated tag "dev" on second (so there is a tag dev but no branch dev) and
    lightweight tag "v1.0" on root."""
    bare = builder.bare(name)
    wt = builder.worktree(name, origin=file_url(bare))
    c = {}
    c["root"] = builder.commit(wt, {"README.md": "# simple\n",
                                    "src/main.c": "int main(void) { return 0; }\n"},
                               "Initial commit")
    c["second"] = builder.commit(wt, {"src/main.c": "int main(void) { return 1; }\n",
                                      "docs/guide.txt": "guide\n"}, "Add guide")
    builder.tag(wt, "v1.0", c["root"])
    builder.tag(wt, "dev", c["second"], message="Tag dev")
    create_branch(wt, "dev-old", c["second"], checkout=True)
    c["dev_old"] = builder.commit(wt, {"dev.txt": "old dev work\n"}, "Work on dev-old")
    checkout(wt, "master")
    c["third"] = builder.commit(wt, {"README.md": "# simple\n\nMore text.\n"}, "Update readme")
    push(wt)
    return describe_remote(bare, c)


def build_history_remote(builder, name="history"):
    """master: root, a side branch "feature" merged with a merge commit, then an unrelated
    history (branch "other", its own root commit) merged with --allow-unrelated-histories.
    Two root commits: `root` and `other_root`."""
    bare = builder.bare(name)
    wt = builder.worktree(name, origin=file_url(bare))
    c = {}
    c["root"] = builder.commit(wt, {"a.txt": "a\n"}, "Root commit")
    create_branch(wt, "feature", checkout=True)
    c["feature"] = builder.commit(wt, {"feature.txt": "feature\n"}, "Feature work")
    checkout(wt, "master")
    c["main"] = builder.commit(wt, {"a.txt": "a\nb\n"}, "Main work")
    c["merge"] = builder.merge(wt, "feature", "Merge branch 'feature'")
    git("checkout", "-q", "--orphan", "other", cwd=wt)
    git("rm", "-rfq", ".", cwd=wt)
    c["other_root"] = builder.commit(wt, {"other/one.txt": "1\n"}, "Unrelated root")
    c["other_tip"] = builder.commit(wt, {"other/two.txt": "2\n"}, "Unrelated work")
    checkout(wt, "master")
    c["unrelated_merge"] = builder.merge(wt, "other", "Merge unrelated history",
                                         allow_unrelated=True)
    push(wt)
    return describe_remote(bare, c)


@dataclass(frozen=True)
class SubmoduleRemote(Remote):
    """The top repository (the Remote fields) with submodule y at `y_path`, which
    itself holds submodule x, so x sits at `x_path` in a recursive checkout."""
    y: Remote = None
    x: Remote = None
    y_path: str = "y"
    x_path: str = "y/x"       # relative to the top
    url_style: str = "file"   # how .gitmodules names the submodules: "file" or "path"


def build_submodule_remote(builder, url_style="file"):
    """Three bare repositories top, y and x. `url_style` "file" records file:// URLs in
    .gitmodules, "path" absolute paths."""
    if url_style not in ("file", "path"):
        raise ValueError(url_style)

    def ref(bare):
        return file_url(bare) if url_style == "file" else str(bare)

    def publish(name, sub_name=None, sub_bare=None):
        # <name>.txt first, then the submodule (if any) in a commit of its own; pushed to a new bare.
        bare = builder.bare(name)
        wt = builder.worktree(name, origin=file_url(bare))
        builder.commit(wt, {name + ".txt": name + "\n"}, name + ": initial")
        if sub_name:
            add_submodule(wt, ref(sub_bare), sub_name)
            builder.commit(wt, {}, "%s: add submodule %s" % (name, sub_name))
        push(wt)
        return bare

    x_bare = publish("x")
    y_bare = publish("y", "x", x_bare)
    top_bare = publish("top", "y", y_bare)

    return describe_remote(top_bare, cls=SubmoduleRemote, y=describe_remote(y_bare),
                           x=describe_remote(x_bare), url_style=url_style)


@dataclass(frozen=True)
class LfsRemote(Remote):
    """master holds `plain_path` as a normal file and `lfs_path` as an LFS object
    (pattern "*.bin"); the object is stored in the bare repository's lfs/objects."""
    lfs_path: str = "assets/blob.bin"
    lfs_content: bytes = b""
    lfs_oid: str = ""         # sha256 of the content, as in the pointer file
    plain_path: str = "README.md"


def lfs_pointer(content):
    return ("version https://git-lfs.github.com/spec/v1\noid sha256:%s\nsize %d\n"
            % (hashlib.sha256(content).hexdigest(), len(content)))


def build_lfs_remote(builder, name="lfs"):
    bare = builder.bare(name)
    wt = builder.worktree(name, origin=file_url(bare))
    content = bytes(range(256)) * 64   # binary, with NULs
    c = {}
    c["root"] = builder.commit(wt, {"README.md": "lfs\n"}, "Initial commit")
    lfs_track(wt, "*.bin")
    c["lfs"] = builder.commit(wt, {"assets/blob.bin": content}, "Add large file")
    push(wt)   # the lfs pre-push hook uploads the object over file://
    oid = hashlib.sha256(content).hexdigest()
    stored = bare / "lfs" / "objects" / oid[:2] / oid[2:4] / oid
    if not stored.is_file():
        raise RuntimeError("LFS object was not pushed to %s" % bare)
    return describe_remote(bare, c, cls=LfsRemote, lfs_content=content, lfs_oid=oid)
