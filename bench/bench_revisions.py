"""list_revisions and check_merged_revision over 100k commits against the runner floor of `git rev-list`.

The history (generated with git fast-import, cached under /tmp/bench-cache) is one first-parent chain
of 100k commits; every 100th commit merges a side commit, so --first-parent leaves some out.
"""
import harness

COMMITS = 100_000


def _stream():
    stream = [b"blob\nmark :1\ndata 2\nx\n"]
    mark = 2
    for n in range(COMMITS):
        who = b"Bench <b@e> %d +0000" % (1700000000 + n)
        if n and n % 100 == 0:  # a side commit off the previous one, merged by this one
            stream.append(b"commit refs/heads/side\nmark :%d\ncommitter %s\ndata 4\nside\nfrom :%d\n"
                          b"M 100644 :1 side%d.txt\n" % (mark, who, mark - 1, n))
            mark += 1
            stream.append(b"commit refs/heads/master\nmark :%d\ncommitter %s\ndata 5\nmerge\nfrom :%d\nmerge :%d\n"
                          b"M 100644 :1 side%d.txt\n" % (mark, who, mark - 2, mark - 1, n))
        else:
            parent = b"from :%d\n" % (mark - 1) if n else b""
            stream.append(b"commit refs/heads/master\nmark :%d\ncommitter %s\ndata 2\nc\n%sM 100644 :1 f%d.txt\n"
                          % (mark, who, parent, n % 50))
        mark += 1
    return b"".join(stream)


def main():
    path = harness.cached_repository("revisions-100k", _stream,
                                     after=[["read-tree", "HEAD"], ["symbolic-ref", "HEAD", "refs/heads/master"]])
    driver = harness.driver_for(path)
    everything = driver.list_revisions("master")
    chain = driver.list_revisions("master", first_parent=True)
    assert len(chain) == COMMITS and len(everything) > COMMITS
    assert driver.check_merged_revision("f" * 40) is True and driver.check_merged_revision(chain[-1]) is False

    repo = ['--git-dir="%s"' % driver._git_dir, '--work-tree="%s"' % driver._working_path]

    def row(name, module_call, args, target):
        cmd = ["git", *repo, "rev-list", *args]
        harness.compare(name, module_call, lambda: harness.runner_floor(cmd, cwd=path),
                        lambda: harness.bare(" ".join(cmd), cwd=path), target)

    row("list_revisions() 100k+ commits vs git rev-list", lambda: driver.list_revisions("master"),
        ['"master"', "--"], 1.3)
    row("list_revisions(first_parent=True) 100k vs git rev-list --first-parent",
        lambda: driver.list_revisions("master", first_parent=True), ["--first-parent", '"master"', "--"], 1.3)
    # A revision on no line: every line is searched.
    row("check_merged_revision() 100k vs git rev-list --first-parent HEAD",
        lambda: driver.check_merged_revision("f" * 40), ["--first-parent", "HEAD"], 1.3)


if __name__ == "__main__":
    main()
