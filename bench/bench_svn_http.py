"""Subversion driver over http with an account: checkout() of 2,000 files and an update() that changes
every one of them, from Apache with mod_dav_svn behind Basic auth (the tests' server), each against the
same svn command with the same account run through the same runner with do-nothing callbacks. The
driver's runs go through its Landlock launcher, with a temporary directory of their own (svn spills
long replies there); the floor is plain svn.

The server and its repository are made for the run, in a temporary directory.
"""
import os
import shutil
import subprocess

import harness
from tests.cvcsdriver.svn_servers import HTTP_PASSWORD, HTTP_USER, SvnHttpd

FILES, DIRS = 2000, 20
REPEAT = 5
TARGET = 1.3


def driver(url, dst):
    return harness._cvcsdriver.CvcsDriver(harness.ScmParmes(url=url, dst=dst, username=HTTP_USER, password=HTTP_PASSWORD),
                                          stdout_filepath=None, stderr_filepath=None)


def plain(*args):
    """svn with the account as the driver gives it: the password on stdin, from the child's environment."""
    cmd = ["printf", "'%s'", '"$PW"', "|", "svn", *args, "--non-interactive", "--username", HTTP_USER,
           "--password-from-stdin", "--no-auth-cache"]
    env = dict(harness.svn_env(), PW=HTTP_PASSWORD)
    return (lambda: harness.runner_floor(cmd, env=env)), (lambda: harness.bare(" ".join(cmd), env=env))


def change_every_file(server, work):
    wc = os.path.join(work, "scratch")
    subprocess.run(["svn", "checkout", "-q", server.file_url("big") + "/trunk", wc], check=True)
    for top, dirs, files in os.walk(wc):
        dirs[:] = [d for d in dirs if d != ".svn"]
        for name in files:
            with open(os.path.join(top, name), "a") as out:
                out.write("changed\n")
    subprocess.run(["svn", "commit", "-q", "-m", "every file", wc], check=True)
    server.hand_over("big")
    shutil.rmtree(wc)


def main():
    with SvnHttpd() as server, harness.work_directory("svn-http") as work:
        url = server.add_repo("big", {"d%02d/f%04d.txt" % (i % DIRS, i): "line %d\n" % i
                                      for i in range(FILES)}) + "/trunk"
        change_every_file(server, work)  # revision 3 changes every file of revision 2
        dst = os.path.join(work, "wc")
        floor, bare = plain("checkout", '"%s"' % url, '"%s"' % dst)
        harness.compare("checkout() 2,000 files over http with an account", lambda: driver(url, dst).checkout(),
                        floor, bare, target=TARGET, repeat=REPEAT, before=lambda: shutil.rmtree(dst, ignore_errors=True))
        shutil.rmtree(dst, ignore_errors=True)
        d = driver(url, dst)
        d.checkout()
        back = ["svn", "update", "-q", "-r", "2", dst, "--non-interactive", "--username", HTTP_USER,
                "--password-from-stdin", "--no-auth-cache"]
        floor, bare = plain("update", '"%s"' % dst)
        harness.compare("update() changing all 2,000 files over http with an account", d.update, floor, bare,
                        target=TARGET, repeat=REPEAT,
                        before=lambda: subprocess.run(back, input=HTTP_PASSWORD, text=True, check=True))


if __name__ == "__main__":
    main()
