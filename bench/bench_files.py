"""File list and file content against the runner floor.

get_file_list() over a 200k-file index vs `git ls-files`; cat_file of a 50 MB text file vs `git show`.
Inputs are generated with git fast-import and cached under /tmp/bench-cache.
"""
import harness

FILES = 200_000
BIG_LINES = 640_000  # ~80 bytes a line: ~50 MB


def _driver(name, files):
    """A driver on the cached repository `name` whose one commit holds `files` ({path: bytes}), index
    filled, no checkout."""
    return harness.driver_for(harness.cached_repository(name, lambda: _stream(files), after=[["read-tree", "HEAD"]]))


def _stream(files):
    blobs, marks = [], {}
    for content in dict.fromkeys(files.values()):
        marks[content] = len(marks) + 1
        blobs.append(b"blob\nmark :%d\ndata %d\n%s\n" % (marks[content], len(content), content))
    commit = [b"commit refs/heads/master\ncommitter Bench <b@e> 1700000000 +0000\ndata 6\nbench\n"]
    commit += [b"M 100644 :%d %s\n" % (marks[c], p.encode()) for p, c in files.items()]
    return b"".join(blobs + commit) + b"\n"


def _compare(name, module_call, driver, args, target):
    cmd = ["git", '--git-dir="%s"' % driver._git_dir, '--work-tree="%s"' % driver._working_path, *args]
    cwd = driver._working_path
    harness.compare(name, module_call, lambda: harness.runner_floor(cmd, cwd=cwd),
                    lambda: harness.bare(" ".join(cmd), cwd=cwd), target)


def main():
    many = {"src/d%03d/file_%06d.c" % (i % 500, i): b"int x;\n" for i in range(FILES)}
    driver = _driver("files-200k", many)
    assert len(driver.get_file_list()) == FILES
    _compare("get_file_list() 200k files vs git ls-files", driver.get_file_list, driver, ["ls-files"], 1.3)

    line = b"%07d the quick brown fox jumps over the lazy dog, again and again and again.\n"
    text = b"".join(line % i for i in range(BIG_LINES))
    driver = _driver("text-50mb", {"big.txt": text})
    assert len(driver.cat_file("big.txt", None)) == len(text) - 1
    _compare("cat_file() 50 MB text vs git show", lambda: driver.cat_file("big.txt", None), driver,
             ["show", '"HEAD:big.txt"'], 1.5)


if __name__ == "__main__":
    main()
