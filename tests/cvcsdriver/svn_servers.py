"""Subversion repositories and servers for the driver tests, all on 127.0.0.1.

- `make_repo(root, name, files)`: an `svnadmin create` repository with trunk/,
  branches/ and tags/ and the given files committed to trunk (revision 1 is the
  layout, revision 2 the files).
- `SvnHttpd`: the real Apache with mod_dav_svn behind Basic auth, in two
  realms (two locations with their own AuthName, one account valid in both).
  Apache runs its workers as www-data when started as root, so its directory
  is world-readable and the repositories belong to www-data.
- `BadGateway`: answers "502 Bad Gateway" to the next `fail` connections and
  passes every other connection through to an upstream server byte for byte.
- `StrangerHttp`, `StrangerSvn`, `Tarpit`: servers a repository's externals may
  name: the first two ask every client for an account (HTTP Basic, svn's PLAIN)
  and record what they are sent; the last accepts and never answers.
"""

import base64
import hashlib
import os
import pwd
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
from pathlib import Path

from tests.support.listener import Listener
from tests.support.ports import free_port, wait_listening

APACHE = "/usr/sbin/apache2"
MODULES = "/usr/lib/apache2/modules"
HTTP_USER = "svn-user"
# Needs shell quoting (blank, quote, dollar) and percent-encoding (":" "@" "%").
HTTP_PASSWORD = "p@ss w:rd'$x%"


def _run(*cmd, cwd=None):
    done = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True, stdin=subprocess.DEVNULL)
    if done.returncode:
        raise RuntimeError("%s failed: %s" % (" ".join(cmd), done.stderr))
    return done.stdout


def make_repo(root, name="repo", files=None, message="add files", author="alice"):
    """Repository `root/name`; returns its file:// URL (without trunk)."""
    path = Path(root) / name
    path.parent.mkdir(parents=True, exist_ok=True)
    _run("svnadmin", "create", str(path))
    url = "file://" + str(path)
    _run("svn", "mkdir", "-q", "-m", "layout", "--username", author,
         url + "/trunk", url + "/branches", url + "/tags")
    if files:
        src = Path(tempfile.mkdtemp(prefix="svn-import-"))
        try:
            for rel, text in files.items():
                target = src / rel
                target.parent.mkdir(parents=True, exist_ok=True)
                target.write_text(text)
            _run("svn", "import", "-q", "-m", message, "--username", author, str(src), url + "/trunk")
        finally:
            shutil.rmtree(src)
    return url


def commit_file(url, rel, text, message="change", author="bob"):
    """Writes `rel` below trunk of the repository at `url` through a scratch working copy."""
    wc = Path(tempfile.mkdtemp(prefix="svn-wc-"))
    try:
        _run("svn", "checkout", "-q", url + "/trunk", str(wc / "co"))
        target = wc / "co" / rel
        existed = target.exists()
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text(text)
        if not existed:
            _run("svn", "add", "-q", "--parents", str(target))
        _run("svn", "commit", "-q", "-m", message, "--username", author, str(wc / "co"))
    finally:
        shutil.rmtree(wc)


def svn_ssh_url(sshd, file_url):
    """svn+ssh URL, through the test sshd, of the repository at the file:// URL `file_url`."""
    return "svn+ssh://%s@127.0.0.1%s" % (sshd.user, file_url[len("file://"):])


class SvnHttpd:
    """Apache + mod_dav_svn on 127.0.0.1; repositories at http://127.0.0.1:PORT/<location>/<name>,
    where the location is "svn" (realm "svn") or "other" (realm "other"), the same account in both,
    "open" (read by anyone) or "locked" (realm "locked", where the account is known and refused);
    /moved/<name> answers with a permanent redirect to /svn/<name> (a repository that moved)."""

    LOCATIONS = ("svn", "other", "open", "locked")

    def __init__(self, user=HTTP_USER, password=HTTP_PASSWORD):
        self.user, self.password = user, password
        self.dir = Path(tempfile.mkdtemp(prefix="svn-httpd-"))
        os.chmod(self.dir, 0o755)
        self.repos = self.dir / "repos"
        self.roots = {"svn": self.repos, "other": self.dir / "other-repos", "open": self.dir / "open-repos",
                      "locked": self.dir / "locked-repos"}
        for root in self.roots.values():
            root.mkdir()
        self.port = None
        self._proc = None
        self._owner = pwd.getpwnam("www-data") if os.geteuid() == 0 else None

    def url_for(self, name, location="svn"):
        return "http://127.0.0.1:%d/%s/%s" % (self.port, location, name)

    def add_repo(self, name, files=None, location="svn"):
        """A new repository served as `name` in `location`; returns its http URL (without trunk)."""
        make_repo(self.roots[location], name, files)
        self.hand_over(name, location)
        return self.url_for(name, location)

    def file_url(self, name, location="svn"):
        """The file:// URL of repository `name`: commit there, then hand_over(name)."""
        return "file://" + str(self.roots[location] / name)

    def hand_over(self, name, location="svn"):
        """Gives what a commit over file:// wrote in repository `name` to the server's account."""
        if self._owner:
            for base, dirs, names in os.walk(self.roots[location] / name):
                for entry in [base] + [os.path.join(base, n) for n in dirs + names]:
                    os.chown(entry, self._owner.pw_uid, self._owner.pw_gid)

    def set_externals(self, name, definitions, location="svn"):
        """Commits `definitions` as svn:externals of trunk of repository `name`."""
        set_externals(self.file_url(name, location) + "/trunk", definitions)
        self.hand_over(name, location)

    def log_text(self):
        try:
            return (self.dir / "error.log").read_text(errors="replace")
        except FileNotFoundError:
            return ""

    def _write_config(self):
        digest = base64.b64encode(hashlib.sha1(self.password.encode()).digest()).decode()
        (self.dir / "htpasswd").write_text("%s:{SHA}%s\n" % (self.user, digest))
        run_dir = self.dir / "run"
        run_dir.mkdir(exist_ok=True)
        modules = ["mpm_event", "authn_core", "authz_core", "auth_basic", "authn_file", "authz_user",
                   "dav", "dav_svn", "alias"]
        lines = ["LoadModule %s_module %s/mod_%s.so" % (m, MODULES, m) for m in modules]
        if self._owner:
            lines += ["User www-data", "Group www-data"]
        lines += [
            "ServerName 127.0.0.1",
            "Listen 127.0.0.1:%d" % self.port,
            "PidFile %s" % (self.dir / "httpd.pid"),
            "DefaultRuntimeDir %s" % run_dir,
            "Mutex file:%s default" % run_dir,
            "ErrorLog %s" % (self.dir / "error.log"),
            "LogLevel warn",
            "Redirect permanent /moved /svn",
        ]
        for location in self.LOCATIONS:
            lines += ["<Location /%s>" % location, "  DAV svn", "  SVNParentPath %s" % self.roots[location]]
            if location == "open":
                lines += ["  Require all granted"]
            else:
                lines += ["  AuthType Basic", '  AuthName "%s"' % location,
                          "  AuthUserFile %s" % (self.dir / "htpasswd"),
                          "  Require user nobody-here" if location == "locked" else "  Require valid-user"]
            lines += ["</Location>"]
        (self.dir / "httpd.conf").write_text("\n".join(lines) + "\n")

    def start(self, attempts=5, ready_timeout=20):
        for _ in range(attempts):
            self.port = free_port()
            self._write_config()
            self._proc = subprocess.Popen([APACHE, "-f", str(self.dir / "httpd.conf"), "-DFOREGROUND"],
                                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.STDOUT, start_new_session=True)
            if wait_listening(self._proc, self.port, ready_timeout):
                return self
            self.stop(remove=False)
            if "Address already in use" not in self.log_text():
                break
        raise RuntimeError("apache did not start:\n" + self.log_text())

    def stop(self, remove=True):
        proc, self._proc = self._proc, None
        if proc is not None and proc.poll() is None:
            proc.terminate()  # the parent stops its workers on SIGTERM
            try:
                proc.wait(15)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
        if remove:
            shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


class BadGateway:
    """A TCP front on 127.0.0.1: the next `fail` connections get "502 Bad Gateway", every other
    connection is relayed to (host, port) unchanged. `connections` counts all accepted ones."""

    RESPONSE = (b"HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/plain\r\nContent-Length: 11\r\n"
                b"Connection: close\r\n\r\nBad Gateway")

    def __init__(self, upstream_port=None):
        self.upstream_port = upstream_port
        self.fail = 0
        self.connections = 0
        self.failed = 0
        self._lock = threading.Lock()
        self._sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._sock.bind(("127.0.0.1", 0))
        self._sock.listen(16)
        self.port = self._sock.getsockname()[1]
        self._stopped = False
        self._thread = threading.Thread(target=self._serve, daemon=True)

    def url_for(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def start(self):
        self._thread.start()
        return self

    def _serve(self):
        while not self._stopped:
            try:
                conn, _ = self._sock.accept()
            except OSError:
                return
            with self._lock:
                self.connections += 1
                failing = self.fail > 0 or self.upstream_port is None
                if self.fail > 0:
                    self.fail -= 1
                if failing:
                    self.failed += 1
            threading.Thread(target=self._answer if failing else self._relay, args=(conn,), daemon=True).start()

    def _answer(self, conn):
        with conn:
            conn.settimeout(10)
            data = b""
            try:
                while b"\r\n\r\n" not in data:
                    chunk = conn.recv(65536)
                    if not chunk:
                        return
                    data += chunk
                conn.sendall(self.RESPONSE)
            except OSError:
                pass

    def _relay(self, conn):
        try:
            upstream = socket.create_connection(("127.0.0.1", self.upstream_port), timeout=10)
        except OSError:
            conn.close()
            return

        def pump(src, dst):
            try:
                while True:
                    chunk = src.recv(65536)
                    if not chunk:
                        break
                    dst.sendall(chunk)
            except OSError:
                pass
            finally:
                try:
                    dst.shutdown(socket.SHUT_WR)
                except OSError:
                    pass

        back = threading.Thread(target=pump, args=(upstream, conn), daemon=True)
        back.start()
        pump(conn, upstream)
        back.join(30)
        conn.close()
        upstream.close()

    def stop(self):
        self._stopped = True
        try:
            self._sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self._sock.close()
        self._thread.join(5)


class MethodNotAllowed(BadGateway):
    """Answers every connection "405 Method Not Allowed": an HTTP server that is no repository's."""

    RESPONSE = (b"HTTP/1.1 405 Method Not Allowed\r\nAllow: GET, HEAD\r\nContent-Length: 0\r\n"
                b"Connection: close\r\n\r\n")

    def __init__(self):
        super().__init__(upstream_port=None)


class SvnServe:
    """svnserve on 127.0.0.1 with its own user database (HTTP_USER / HTTP_PASSWORD) and no anonymous
    access; repositories at svn://127.0.0.1:PORT/<name>, each in the authentication realm given when
    it is added."""

    def __init__(self):
        self.dir = Path(tempfile.mkdtemp(prefix="svnserve-"))
        (self.dir / "passwd").write_text("[users]\n%s = %s\n" % (HTTP_USER, HTTP_PASSWORD))
        self.port = None
        self._proc = None

    def add_repo(self, name, files=None, realm="svnserve"):
        make_repo(self.dir / "repos", name, files)
        (self.dir / "repos" / name / "conf" / "svnserve.conf").write_text(
            "[general]\nanon-access = none\nauth-access = write\npassword-db = %s\nrealm = %s\n"
            % (self.dir / "passwd", realm))
        return "svn://127.0.0.1:%d/%s" % (self.port, name)

    def file_url(self, name):
        return "file://%s/%s" % (self.dir / "repos", name)

    def start(self):
        self.port = free_port()
        (self.dir / "repos").mkdir(exist_ok=True)
        self._proc = subprocess.Popen(["svnserve", "-d", "--foreground", "--listen-host", "127.0.0.1",
                                       "--listen-port", str(self.port), "-r", str(self.dir / "repos")],
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, start_new_session=True)
        if not wait_listening(self._proc, self.port, 20):
            self.stop()
            raise RuntimeError("svnserve did not start")
        return self

    def stop(self):
        proc, self._proc = self._proc, None
        if proc is not None and proc.poll() is None:
            proc.terminate()
            proc.wait(15)
        shutil.rmtree(self.dir, ignore_errors=True)


def set_externals(file_url, definitions):
    """Commits `definitions` as svn:externals of the directory at `file_url`."""
    wc = Path(tempfile.mkdtemp(prefix="svn-wc-"))
    try:
        _run("svn", "checkout", "-q", "--depth", "empty", file_url, str(wc / "co"))
        _run("svn", "propset", "-q", "svn:externals", definitions, str(wc / "co"))
        _run("svn", "commit", "-q", "-m", "externals", "--username", "alice", str(wc / "co"))
    finally:
        shutil.rmtree(wc)


class StrangerHttp(Listener):
    """An HTTP server that answers every request 401 with a Basic challenge; `requests` holds
    (method, target, Authorization header or None) of each, in order."""

    def __init__(self):
        super().__init__()
        self.requests = []

    def url_for(self, path, host="127.0.0.1"):
        return "http://%s:%d%s" % (host, self.port, path)

    def _serve_one(self, conn):
        conn.settimeout(10)
        data = b""
        try:
            while True:
                while b"\r\n\r\n" not in data:
                    chunk = conn.recv(65536)
                    if not chunk:
                        return
                    data += chunk
                head, data = data.split(b"\r\n\r\n", 1)
                lines = head.decode("latin-1").split("\r\n")
                method, target = lines[0].split(" ")[:2]
                fields = dict(line.split(":", 1) for line in lines[1:] if ":" in line)
                fields = {k.strip().lower(): v.strip() for k, v in fields.items()}
                length = int(fields.get("content-length", "0"))
                while len(data) < length:
                    chunk = conn.recv(65536)
                    if not chunk:
                        return
                    data += chunk
                data = data[length:]
                with self._lock:
                    self.requests.append((method, target, fields.get("authorization")))
                conn.sendall(b"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"stranger\"\r\n"
                             b"Content-Length: 0\r\n\r\n")
        except OSError:
            pass
        finally:
            conn.close()


class StrangerSvn(Listener):
    """An svn:// server that greets, offers the PLAIN mechanism alone (a client that has an account
    sends it there in the clear) and refuses everything after; `received` holds all bytes each
    connection sent, one entry per connection once it closed."""

    GREETING = (b"( success ( 2 2 ( ) ( edit-pipeline svndiff1 accepts-svndiff2 absent-entries depth "
                b"inherited-props log-revprops ) ) ) ")
    MECHANISMS = b"( success ( ( PLAIN ) 8:stranger ) ) "
    REFUSAL = b"( failure ( ( 170001 7:refused 0: 0 ) ) ) "

    def __init__(self):
        super().__init__()
        self.received = []

    def url_for(self, path):
        return "svn://127.0.0.1:%d%s" % (self.port, path)

    def _serve_one(self, conn):
        conn.settimeout(10)
        got = b""
        try:
            conn.sendall(self.GREETING)
            got += conn.recv(65536)
            conn.sendall(self.MECHANISMS)
            while True:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                got += chunk
                conn.sendall(self.REFUSAL)
        except OSError:
            pass
        finally:
            conn.close()
            with self._lock:
                self.received.append(got)


class Tarpit(Listener):
    """Accepts connections and never sends a byte."""

    def url_for(self, path):
        return "svn://127.0.0.1:%d%s" % (self.port, path)

    def _serve_one(self, conn):
        pass
