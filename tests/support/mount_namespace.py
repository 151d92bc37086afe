"""A child process that sees directories of the test's own in place of the machine's (the site's
/etc/subversion, say): it runs in a private mount namespace (unshare --mount) with each directory bind
mounted over its target, which no other process sees and which goes with the child. Skips where no
mount namespace can be made (not root, no CAP_SYS_ADMIN, no unshare).

    done = run_with_mounts({"/etc/subversion": str(site)}, [sys.executable, "-c", CODE], env=env)
"""
import shutil
import subprocess

import pytest

# Mounts each source over its target, in order, then executes the command after "--".
_MOUNT_THEN_EXEC = ('while [ "$1" != -- ]; do mount --bind "$1" "$2" || exit 125; shift 2; done; '
                    'shift; exec "$@"')


def run_with_mounts(binds, argv, **kwargs):
    """subprocess.run(argv, **kwargs) in a mount namespace of its own where each target of `binds`
    ({target: source directory}) shows the source."""
    if not shutil.which("unshare"):
        pytest.skip("unshare is not installed")
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"], capture_output=True, text=True)
    if probe.returncode:
        pytest.skip("no mount namespace can be made here: " + probe.stderr.strip())
    words = []
    for target, source in binds.items():
        words += [str(source), str(target)]
    return subprocess.run(["unshare", "--mount", "--propagation", "private", "--", "sh", "-c", _MOUNT_THEN_EXEC,
                           "sh", *words, "--", *argv], **kwargs)
