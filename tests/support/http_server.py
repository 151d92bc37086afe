"""Smart HTTP git server for tests: the real `git http-backend` behind HTTP Basic auth.

    server = GitHttpServer(root, user="git-user", password="pw").start()
    server.add_repo("simple.git", some_bare_repo)
    git clone http://git-user:pw@127.0.0.1:PORT/simple.git
    server.seen_auth  ->  ["git-user:pw"]
    server.stop()

Every Authorization header is recorded decoded ("user:password"), right or
wrong; a request is let in only when it carries the right one alone. Requests
without the right credentials get 401 with
`WWW-Authenticate: Basic realm="git"`. `answer_err(name, text)` makes a
repository answer with git's "ERR" packet, which git reports as
"fatal: remote error: <text>".

Large files: the repositories' own `lfs/objects` are served through git-lfs's
batch API at `<repo>/info/lfs` (downloads only), under the same account; the
download links name the object on this server and carry no header of their
own, so git-lfs authenticates them as it does the API. `lfs_refusal` makes
every large-file request fail with that status (and no message of the API's
own), while git itself is still served.
"""

import base64
import gzip
import json
import os
import shutil
import subprocess
import threading
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import parse_qs, quote, unquote

from .gitrepos import make_bare

BACKEND_TIMEOUT = 120
# A password that needs URL quoting (":" and "@"), so a client that forgets to quote fails.
DEFAULT_USER = "git-user"
DEFAULT_PASSWORD = "s3cr:t@pw"


def pkt_line(text):
    data = text.encode()
    return b"%04x" % (len(data) + 4) + data


class GitHttpServer:
    """One server on 127.0.0.1 at a free port, serving the bare repositories under `root`.

    `user` None turns authentication off (anonymous access, read-only).
    `user` and `password` are read per request, so a test may change them.
    """

    def __init__(self, root, user=DEFAULT_USER, password=DEFAULT_PASSWORD, environ=None):
        self.root = Path(root)
        self.root.mkdir(parents=True, exist_ok=True)
        self.user = user
        self.password = password
        self._defaults = (user, password)
        self.seen_auth = []     # decoded "user:password" of every Authorization header
        self.requests = []      # (method, path with query) of every request
        self.seen_cookies = []  # the Cookie header of every request that carried one
        self.lfs_refusal = None  # a status that every large-file request gets, with a plain-text body
        self.backend_errors = []  # stderr texts of failed backend runs, for diagnosis
        self._errors = {}       # repository name -> ERR text
        self._lock = threading.Lock()
        # The backend runs with the environment the server was started in, not
        # whatever a test has made of os.environ meanwhile.
        self._backend_env = dict(os.environ if environ is None else environ)
        self._httpd = None
        self._thread = None

    # -- set-up -------------------------------------------------------------------------

    @property
    def port(self):
        return self._httpd.server_address[1]

    def url_for(self, repo_name):
        """URL without credentials, e.g. http://127.0.0.1:PORT/simple.git."""
        return "http://127.0.0.1:%d/%s" % (self.port, repo_name)

    def auth_url_for(self, repo_name, user=None, password=None):
        """URL with URL-quoted user information (the configured credentials by default)."""
        user = self.user if user is None else user
        password = self.password if password is None else password
        return "http://%s:%s@127.0.0.1:%d/%s" % (
            quote(user, safe=""), quote(password, safe=""), self.port, repo_name)

    def add_repo(self, name, source=None):
        """Serve a copy of the bare repository `source` (an empty one without) as `name`,
        replacing what was served under that name; returns its URL."""
        target = self.root / name
        if target.exists():
            shutil.rmtree(target)
        if source is None:
            make_bare(target)
        else:
            shutil.copytree(source, target, symlinks=True)
        return self.url_for(name)

    def answer_err(self, repo_name, text="Git repository not found"):
        """Answer every request for `repo_name` (after authentication) with "ERR <text>"."""
        with self._lock:
            self._errors[repo_name.strip("/")] = text

    def reset(self):
        """Back to the credentials given at construction; forget what was seen and any ERR."""
        with self._lock:
            self.user, self.password = self._defaults
            self.seen_auth.clear()
            self.requests.clear()
            self.seen_cookies.clear()
            self.lfs_refusal = None
            self.backend_errors.clear()
            self._errors.clear()

    def start(self):
        self._httpd = ThreadingHTTPServer(("127.0.0.1", 0), _Handler)
        self._httpd.daemon_threads = True
        self._httpd.git_server = self
        self._thread = threading.Thread(target=self._httpd.serve_forever,
                                        name="git-http-server", daemon=True)
        self._thread.start()
        return self

    def stop(self):
        if self._httpd is not None:
            self._httpd.shutdown()
            self._httpd.server_close()
            self._thread.join(10)
            self._httpd = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # -- request handling ------------------------------------------------------------------

    def _error_for(self, path_info):
        parts = path_info.strip("/").split("/")
        with self._lock:
            for i in range(len(parts), 0, -1):
                text = self._errors.get("/".join(parts[:i]))
                if text is not None:
                    return text
        return None

    def _backend(self, method, path_info, query, body, headers, remote_user, remote_addr):
        env = dict(self._backend_env)
        env.update({
            "GIT_PROJECT_ROOT": str(self.root),
            "GIT_HTTP_EXPORT_ALL": "1",
            "GATEWAY_INTERFACE": "CGI/1.1",
            "SERVER_PROTOCOL": "HTTP/1.1",
            "REQUEST_METHOD": method,
            "QUERY_STRING": query,
            "PATH_INFO": path_info,
            "CONTENT_TYPE": headers.get("Content-Type", ""),
            "CONTENT_LENGTH": str(len(body)),
            "REMOTE_ADDR": remote_addr,
        })
        if remote_user:
            env["REMOTE_USER"] = remote_user   # lets http-backend accept pushes
        if headers.get("Git-Protocol"):
            env["HTTP_GIT_PROTOCOL"] = headers["Git-Protocol"]
        proc = subprocess.run(["git", "http-backend"], input=body, env=env,
                              capture_output=True, timeout=BACKEND_TIMEOUT)
        if proc.stderr:
            with self._lock:
                self.backend_errors.append(proc.stderr.decode("utf-8", "replace"))
        return proc.stdout


LFS_TYPE = "application/vnd.git-lfs+json"


def _lfs_error(status, message):
    return status, [("Content-Type", LFS_TYPE)], json.dumps({"message": message}).encode()


def _decode_basic(header):
    scheme, _, token = header.partition(" ")
    if scheme.lower() != "basic":
        return header
    try:
        return base64.b64decode(token.strip(), validate=True).decode("utf-8", "surrogateescape")
    except ValueError:
        return header


def _split_cgi(output):
    """(status, [(name, value)], body) of a CGI response."""
    ends = [i for i in (output.find(b"\r\n\r\n"), output.find(b"\n\n")) if i >= 0]
    if not ends:
        return 502, [("Content-Type", "text/plain")], b"bad gateway: no CGI header\n"
    end = min(ends)
    sep = 4 if output[end:end + 4] == b"\r\n\r\n" else 2
    head, body = output[:end].decode("latin-1"), output[end + sep:]
    status, headers = 200, []
    for line in head.splitlines():
        name, _, value = line.partition(":")
        name, value = name.strip(), value.strip()
        if name.lower() == "status":
            status = int(value.split()[0])
        elif name.lower() != "content-length":
            headers.append((name, value))
    return status, headers, body


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"   # keep-alive, as git expects; every answer has a length
    timeout = 60                    # a silent client does not hold a thread forever

    def do_GET(self):
        self._serve()

    def do_POST(self):
        self._serve()

    def log_message(self, format, *args):
        pass

    def _read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            chunks = []
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass  # trailers
                    break
                chunks.append(self.rfile.read(size))
                self.rfile.readline()
            body = b"".join(chunks)
        else:
            body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        encoding = self.headers.get("Content-Encoding", "").lower()
        if encoding in ("gzip", "x-gzip"):
            body = gzip.decompress(body)
        elif encoding == "deflate":
            body = zlib.decompress(body)
        return body

    def _send(self, status, headers, body):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _lfs(self, srv, path_info, body):
        """(status, headers, body) of a large-file request: the batch API or one object."""
        repo, _, rest = path_info.strip("/").partition("/info/lfs/")
        store = srv.root / repo / "lfs" / "objects"
        if rest == "objects/batch" and self.command == "POST":
            objects = []
            for item in json.loads(body or b"{}").get("objects", []):
                oid = item.get("oid", "")
                entry = {"oid": oid, "size": item.get("size", 0)}
                if (store / oid[:2] / oid[2:4] / oid).is_file():
                    href = "http://127.0.0.1:%d/%s/info/lfs/objects/%s" % (srv.port, repo, oid)
                    entry["actions"] = {"download": {"href": href}}
                else:
                    entry["error"] = {"code": 404, "message": "Object does not exist"}
                objects.append(entry)
            return 200, [("Content-Type", LFS_TYPE)], json.dumps({"transfer": "basic", "objects": objects}).encode()
        oid = rest[len("objects/"):] if rest.startswith("objects/") else ""
        stored = store / oid[:2] / oid[2:4] / oid
        if self.command == "GET" and len(oid) == 64 and stored.is_file():
            return 200, [("Content-Type", "application/octet-stream")], stored.read_bytes()
        return _lfs_error(404, "not found")

    def _serve(self):
        srv = self.server.git_server
        # Read the body first, whatever the answer: the connection is reused.
        body = self._read_body()
        path, _, query = self.path.partition("?")
        with srv._lock:
            srv.requests.append((self.command, self.path))
            srv.seen_cookies.extend(self.headers.get_all("Cookie", []))
        # Each Authorization header of the request is recorded: a client that sends two (its own and
        # an extra header) is refused, as no account alone let it in.
        creds = [_decode_basic(auth) for auth in self.headers.get_all("Authorization", [])]
        with srv._lock:
            srv.seen_auth.extend(creds)
        user, password = srv.user, srv.password
        if user is not None and creds != ["%s:%s" % (user, password)]:
            self._send(401, [("WWW-Authenticate", 'Basic realm="git"'),
                             ("Content-Type", "text/plain")], b"Authentication required\n")
            return
        path_info = unquote(path)
        if "/info/lfs/" in path_info:
            if srv.lfs_refusal:
                self._send(srv.lfs_refusal, [("Content-Type", "text/plain")], b"refused\n")
            else:
                self._send(*self._lfs(srv, path_info, body))
            return
        err = srv._error_for(path_info)
        if err is not None:
            service = parse_qs(query).get("service", [path_info.rsplit("/", 1)[-1]])[0]
            self._send(200, [("Content-Type", "application/x-%s-advertisement" % service),
                             ("Cache-Control", "no-cache")], pkt_line("ERR %s\n" % err))
            return
        try:
            output = srv._backend(self.command, path_info, query, body, self.headers,
                                  user, self.client_address[0])
        except subprocess.TimeoutExpired:
            self._send(504, [("Content-Type", "text/plain")], b"backend timed out\n")
            return
        self._send(*_split_cgi(output))
