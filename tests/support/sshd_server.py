"""A real sshd on 127.0.0.1 for git over ssh, with generated host and user keys.

It runs as the current user and accepts exactly one key (`key_path`); a second,
valid key that it does not accept (`other_key_path`) is there for failure cases.
Repositories are addressed by absolute path: `url_for(path)` gives
ssh://USER@127.0.0.1:PORT/abs/path, `scp_url_for(path)` USER@127.0.0.1:/abs/path
(the scp-like form carries no port: the client passes it, e.g. with -oPort).
"""

import getpass
import os
import pwd
import shlex
import subprocess
import time
from pathlib import Path

from tests.support.ports import free_port, wait_listening

SSHD = "/usr/sbin/sshd"
# Debian's sshd, started as root, refuses to run without its privilege separation
# directory, which the service manager would normally create.
PRIVSEP_DIR = "/run/sshd"


def sshd_missing_reason():
    """Why no sshd can be started here, or None."""
    if not os.access(SSHD, os.X_OK):
        return "%s is not installed (package openssh-server)" % SSHD
    return None


def _keygen(path, comment):
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", comment, "-f", str(path)],
                   check=True, capture_output=True, stdin=subprocess.DEVNULL)
    return Path(path)


def _current_user():
    try:
        return pwd.getpwuid(os.getuid()).pw_name
    except KeyError:
        return getpass.getuser()


def _children(pid):
    """Pids of the live child processes of `pid` (empty where /proc is not available)."""
    found = []
    for entry in os.listdir("/proc") if os.path.isdir("/proc") else ():
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if fields[1] == str(pid) and fields[0] != "Z":
            found.append(int(entry))
    return found


class GitSshd:
    def __init__(self, workdir, known_hosts=None):
        self.workdir = Path(workdir)
        self.workdir.mkdir(parents=True, exist_ok=True)
        self.user = _current_user()
        self.known_hosts = Path(known_hosts) if known_hosts else self.workdir / "known_hosts"
        self.host_key_path = self.workdir / "ssh_host_ed25519_key"
        self.key_path = self.workdir / "id_ed25519"
        self.other_key_path = self.workdir / "id_ed25519_other"
        self.authorized_keys = self.workdir / "authorized_keys"
        self.config_path = self.workdir / "sshd_config"
        self.log_path = self.workdir / "sshd.log"
        self.port = None
        self._proc = None

    def url_for(self, path):
        return "ssh://%s@127.0.0.1:%d%s" % (self.user, self.port, os.path.abspath(path))

    def scp_url_for(self, path):
        return "%s@127.0.0.1:%s" % (self.user, os.path.abspath(path))

    def ssh_command(self, key=None):
        """A GIT_SSH_COMMAND value that reaches this server with `key` (default: the accepted key)."""
        key = self.key_path if key is None else key
        return ("ssh -i %s -oPort=%d -o StrictHostKeyChecking=accept-new"
                " -o UserKnownHostsFile=%s" % (shlex.quote(str(key)), self.port,
                                               shlex.quote(str(self.known_hosts))))

    def log_text(self):
        try:
            return self.log_path.read_text(errors="replace")
        except FileNotFoundError:
            return ""

    def _write_config(self):
        self.config_path.write_text(
            "Port %d\n" % self.port
            + "ListenAddress 127.0.0.1\n"
            + "HostKey %s\n" % self.host_key_path
            + "PidFile %s\n" % (self.workdir / "sshd.pid")
            + "AuthorizedKeysFile %s\n" % self.authorized_keys
            + "AuthenticationMethods publickey\n"
            + "PubkeyAuthentication yes\n"
            + "PasswordAuthentication no\n"
            + "KbdInteractiveAuthentication no\n"
            + "PermitRootLogin prohibit-password\n"
            + "AllowUsers %s\n" % self.user
            + "StrictModes no\n"
            + "UsePAM no\n"
            + "UseDNS no\n"
            + "PrintMotd no\n"
            + "X11Forwarding no\n"
            + "AllowTcpForwarding no\n"
            + "AcceptEnv GIT_PROTOCOL\n"
            + "LogLevel VERBOSE\n"
        )

    def start(self, attempts=5, ready_timeout=15):
        reason = sshd_missing_reason()
        if reason:
            raise RuntimeError(reason)
        _keygen(self.host_key_path, "test-host")
        _keygen(self.key_path, "test-user")
        _keygen(self.other_key_path, "test-other")
        self.authorized_keys.write_text(Path(str(self.key_path) + ".pub").read_text())
        if os.geteuid() == 0 and not os.path.isdir(PRIVSEP_DIR):
            os.makedirs(PRIVSEP_DIR, mode=0o755, exist_ok=True)
        for _ in range(attempts):
            self.port = free_port()
            self._write_config()
            with open(self.log_path, "wb") as log:
                self._proc = subprocess.Popen([SSHD, "-D", "-e", "-f", str(self.config_path)],
                                              stdin=subprocess.DEVNULL, stdout=log, stderr=log)
            if wait_listening(self._proc, self.port, ready_timeout, banner=b"SSH-"):
                return self
            self.stop()
            if "Address already in use" not in self.log_text():
                break   # not a port race: trying again will not help
        raise RuntimeError("sshd did not start:\n" + self.log_text())

    def stop(self):
        proc, self._proc = self._proc, None
        if proc is None:
            return
        if proc.poll() is None:
            # Let the per-connection children end while the listener can still reap them.
            deadline = time.monotonic() + 5
            while _children(proc.pid) and time.monotonic() < deadline:
                time.sleep(0.05)
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
