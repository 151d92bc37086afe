"""Nested submodules (x inside y inside top) recorded with relative URLs ("../y.git"), so the same
three repositories work from any server that serves them side by side."""
import os

from tests.support import gitrepos


def build(builder):
    """{"top": bare, "y": bare, "x": bare} below the builder's root."""
    bares = {}
    for name, sub in (("x", None), ("y", "x"), ("top", "y")):
        bares[name] = builder.bare(name)
        wt = builder.worktree(name, origin=gitrepos.file_url(bares[name]))
        builder.commit(wt, {name + ".txt": name + "\n"}, name + ": initial")
        if sub:
            gitrepos.add_submodule(wt, "../%s.git" % sub, sub)
            builder.commit(wt, {}, "%s: add submodule %s" % (name, sub))
        gitrepos.push(wt)
    return bares


def serve(server, bares, directory=""):
    """Serves the three repositories as top.git, y.git and x.git (in `directory`, e.g. "group/");
    returns the URL of top.git."""
    for name, bare in bares.items():
        server.add_repo(directory + name + ".git", bare)
    return server.url_for(directory + "top.git")


def push_commit(server, repo, tmp_path):
    """A new commit on the served repository, pushed on the server's disk (no account, no helper)."""
    pusher = gitrepos.clone(gitrepos.file_url(server.root / repo), tmp_path / "pusher")
    new = gitrepos.commit_files(pusher, {"more.txt": "more\n"}, "more")
    gitrepos.push(pusher)
    return new


def files_containing(root, secret):
    """Every file below root (the .git directories included) whose bytes contain `secret`."""
    needle = secret.encode()
    hits = []
    for directory, _dirs, files in os.walk(root):
        for name in files:
            path = os.path.join(directory, name)
            if os.path.islink(path):
                continue
            with open(path, "rb") as fh:
                if needle in fh.read():
                    hits.append(path)
    return hits
