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


def serve(server, bares):
    """Serves the three repositories as top.git, y.git and x.git; returns the URL of top.git."""
    for name, bare in bares.items():
        server.add_repo(name + ".git", bare)
    return server.url_for("top.git")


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
