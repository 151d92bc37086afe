"""blame of a 50k-line file against the runner floor of `git blame -l -t --root`.

The file's history (generated with git fast-import, cached under /tmp/bench-cache) has 20 commits by
authors of different name lengths, each rewriting a scattered share of the lines.
"""
import harness

LINES = 50_000
COMMITS = 20
AUTHORS = ["Ann", "Bob Builder", "Carla Longname-Example", "Dan", "Eve Ünal"]


def _stream():
    lines = [b"line %06d: int value_%d = compute(%d);\n" % (i, i, i) for i in range(LINES)]
    stream = []
    for n in range(COMMITS):
        if n:
            for i in range(n, LINES, 7 + n):
                lines[i] = b"line %06d: changed in commit %d;\n" % (i, n)
        content = b"".join(lines)
        name = AUTHORS[n % len(AUTHORS)].encode()
        who = b"%s <%s@example.com> %d +0800" % (name, name.split()[0].lower(), 1700000000 + n * 3600)
        msg = b"commit %d" % n
        stream.append(b"commit refs/heads/master\nauthor %s\ncommitter %s\ndata %d\n%s\n" % (who, who, len(msg), msg))
        stream.append(b"M 100644 inline big.txt\ndata %d\n%s\n" % (len(content), content))
    return b"".join(stream)


def main():
    path = harness.cached_repository("blame-50k", _stream)
    driver = harness.driver_for(path)
    infos = driver.blame("big.txt", include_email=True)
    assert len(infos) == LINES and infos[1].author == "Bob Builder" and infos[1].email == "bob@example.com"

    cmd = ["git", "blame", "-l", "-t", "--root", "HEAD", "--", '"big.txt"']
    floor = lambda: harness.runner_floor(cmd, cwd=path)  # noqa: E731
    bare = lambda: harness.bare(" ".join(cmd) + " > /dev/null", cwd=path)  # noqa: E731
    harness.compare("blame() 50k lines vs git blame -l -t --root", lambda: driver.blame("big.txt"), floor, bare, 1.2)
    harness.compare("blame(include_email=True) 50k lines vs one git blame run",
                    lambda: driver.blame("big.txt", include_email=True), floor, bare, 2.4)


if __name__ == "__main__":
    main()
