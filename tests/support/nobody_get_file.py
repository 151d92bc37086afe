"""The child side of get_file_as_nobody (tests/support/nobody_destinations.py), run as the user nobody
with `python -c <this file's text> <driver> <cases as JSON>`: makes a repository of its own in HOME
whose a.txt holds NEW, calls get_file for each case and prints one result per case as JSON: "ok", or
[exception type, errno, filename, message]. Standard library and the staged modules only."""
import json
import os
import subprocess
import sys

NEW = "new content\n"


def git_repository(home):
    repo = os.path.join(home, "git")
    os.mkdir(repo)
    with open(os.path.join(repo, "a.txt"), "w") as f:
        f.write(NEW)
    for args in (["init", "-q"], ["add", "a.txt"],
                 ["-c", "user.name=n", "-c", "user.email=n@example.com", "commit", "-qm", "one"]):
        subprocess.run(["git"] + args, cwd=repo, check=True)
    return repo


def svn_url(home):
    src = os.path.join(home, "src")
    os.mkdir(src)
    with open(os.path.join(src, "a.txt"), "w") as f:
        f.write(NEW)
    repo = os.path.join(home, "svnrepo")
    subprocess.run(["svnadmin", "create", repo], check=True)
    url = "file://" + repo + "/trunk"
    subprocess.run(["svn", "import", "-q", "-m", "one", src, url], check=True)
    return url


def main(driver_kind, cases):
    try:
        from src._scmbase import ScmParmes
        if driver_kind == "git":
            from src._dvcsdriver import DvcsDriver
        else:
            from src._cvcsdriver import CvcsDriver
    except (ImportError, PermissionError) as exc:
        print(json.dumps({"skip": "the staged modules cannot be read as nobody: %s" % exc}))
        return
    home = os.environ["HOME"]
    if driver_kind == "git":
        driver = DvcsDriver(ScmParmes(url="", dst=git_repository(home), username=None, password=None),
                            stdout_filepath=None, stderr_filepath=None)

        def get_file(name, to_path):
            driver.get_file(name, None, to_path)
    else:
        url = svn_url(home)
        driver = CvcsDriver(ScmParmes(url=url, dst=None, username=None, password=None),
                            stdout_filepath=None, stderr_filepath=None)

        def get_file(name, to_path):
            driver.get_file(url + "/" + name, 1, to_path)
    results = {}
    for case, (name, to_path) in cases.items():
        try:
            get_file(name, to_path)
            results[case] = "ok"
        except Exception as exc:  # every kind is a result to compare
            results[case] = [type(exc).__name__, getattr(exc, "errno", None), getattr(exc, "filename", None),
                             str(exc)]
    print(json.dumps({"results": results}))


if __name__ == "__main__":
    main(sys.argv[1], json.loads(sys.argv[2]))
