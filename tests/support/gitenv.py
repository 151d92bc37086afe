"""The isolated environment every test runs git, git-lfs and ssh in.

One HOME per session holds the global git configuration, the ssh client
configuration and known_hosts; fixed commit dates make commit ids stable
between runs. `preserved_process_state` snapshots what tests (and the driver,
by design) change in place: os.environ, the current directory and a few files.
"""

import contextlib
import os
import shlex
import subprocess
from dataclasses import dataclass, field
from pathlib import Path

# 2023-11-14 22:13:20 UTC; every commit made without an explicit date gets it.
FIXED_DATE = "1700000000 +0000"

# Variables of the calling shell that would change what git, curl or ssh do here.
_DROPPED_PREFIXES = ("GIT_", "SSH_", "LC_")
_DROPPED = {
    "LANGUAGE", "XDG_CONFIG_HOME", "EMAIL",
    "http_proxy", "https_proxy", "all_proxy", "ftp_proxy",
    "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "FTP_PROXY",
}

GLOBAL_CONFIG = (
    ("user.name", "Test User"),
    ("user.email", "test.user@example.com"),
    ("protocol.file.allow", "always"),
    ("init.defaultBranch", "master"),
    ("advice.detachedHead", "false"),
)


@dataclass(frozen=True)
class GitEnv:
    home: Path
    global_config: Path    # GIT_CONFIG_GLOBAL
    ssh_config: Path       # read by every ssh started through PATH
    known_hosts: Path      # where that ssh records host keys
    bin_dir: Path          # first on PATH: the ssh shim
    environ: dict = field(repr=False)


def _clean_base(environ):
    return {
        k: v for k, v in environ.items()
        if k not in _DROPPED and not k.startswith(_DROPPED_PREFIXES)
    }


def build_git_env(base, environ=None, ceiling=None):
    """Lay out HOME under `base` and return the environment to run tests in.

    ssh resolves "~" from the password database, not from $HOME, so without
    help it would read and write the real user's ~/.ssh. A shim named `ssh`
    first on PATH runs the real client with `-F` pointing at our config, so
    every ssh that git or a wrapper script starts uses the known_hosts here.
    """
    base = Path(base)
    home = base / "home"
    ssh_dir = home / ".ssh"
    bin_dir = base / "bin"
    for d in (home, ssh_dir, bin_dir):
        d.mkdir(parents=True, exist_ok=True)
    ssh_dir.chmod(0o700)

    known_hosts = ssh_dir / "known_hosts"
    known_hosts.touch()
    ssh_config = ssh_dir / "config"
    ssh_config.write_text(
        "Host *\n"
        f"  UserKnownHostsFile {known_hosts}\n"
        "  GlobalKnownHostsFile /dev/null\n"
        "  IdentitiesOnly yes\n"
        "  IdentityAgent none\n"
        "  BatchMode yes\n"  # never wait for a password or passphrase prompt
        "  ConnectTimeout 15\n"
    )
    real_ssh = _which("ssh", environ, skip=bin_dir) or "/usr/bin/ssh"
    shim = bin_dir / "ssh"
    shim.write_text(
        "#!/bin/sh\n"
        f"exec {shlex.quote(real_ssh)} -F {shlex.quote(str(ssh_config))} \"$@\"\n"
    )
    shim.chmod(0o755)

    global_config = home / ".gitconfig"
    env = _clean_base(os.environ if environ is None else environ)
    env.update({
        "HOME": str(home),
        "XDG_CONFIG_HOME": str(home / ".config"),
        "PATH": str(bin_dir) + os.pathsep + env.get("PATH", os.defpath),
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
        "GIT_CONFIG_NOSYSTEM": "1",
        "GIT_CONFIG_GLOBAL": str(global_config),
        "GIT_AUTHOR_DATE": FIXED_DATE,
        "GIT_COMMITTER_DATE": FIXED_DATE,
        "GIT_TERMINAL_PROMPT": "0",
        "GIT_EDITOR": "true",
        "NO_PROXY": "127.0.0.1,localhost",
        "no_proxy": "127.0.0.1,localhost",
    })
    if ceiling is not None:
        # Keeps git from finding a repository above the test area (e.g. the project's own).
        env["GIT_CEILING_DIRECTORIES"] = str(ceiling)

    global_config.write_text("")
    for key, value in GLOBAL_CONFIG:
        _run(["git", "config", "--global", key, value], home, env)
    # --skip-repo: only the global filters, no hooks in whatever repository cwd is in.
    _run(["git", "lfs", "install", "--skip-repo"], home, env)

    return GitEnv(home=home, global_config=global_config, ssh_config=ssh_config,
                  known_hosts=known_hosts, bin_dir=bin_dir, environ=env)


def _which(name, environ, skip):
    path = (environ or os.environ).get("PATH", os.defpath)
    for d in path.split(os.pathsep):
        candidate = os.path.join(d, name)
        if d and d != str(skip) and os.access(candidate, os.X_OK) and not os.path.isdir(candidate):
            return candidate
    return None


def _run(cmd, cwd, env):
    proc = subprocess.run(cmd, cwd=cwd, env=env, capture_output=True, text=True)
    if proc.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(cmd), proc.returncode, proc.stderr))


def replace_environ(new):
    """Make os.environ exactly `new` (in place, so the C environment follows)."""
    for key in list(os.environ):
        if key not in new:
            del os.environ[key]
    for key, value in new.items():
        if os.environ.get(key) != value:
            os.environ[key] = value


@contextlib.contextmanager
def preserved_process_state(files=()):
    """Restore os.environ, the current directory and the bytes of `files` on exit."""
    saved_env = dict(os.environ)
    saved_cwd = os.getcwd()
    saved_files = {}
    for f in files:
        try:
            saved_files[Path(f)] = Path(f).read_bytes()
        except FileNotFoundError:
            saved_files[Path(f)] = None
    try:
        yield
    finally:
        replace_environ(saved_env)
        os.chdir(saved_cwd)
        for f, data in saved_files.items():
            if data is None:
                with contextlib.suppress(FileNotFoundError):
                    f.unlink()
            elif not f.exists() or f.read_bytes() != data:
                f.write_bytes(data)
