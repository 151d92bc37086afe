"""A forward HTTP proxy for tests: asks for its own Basic account and relays to one upstream server.

    proxy = AccountProxy("127.0.0.2", 1080, "proxy-user", "proxy-pw", upstream_port=server.port).start()
    git -c http.proxy=http://proxy-user:proxy-pw@127.0.0.2 ls-remote http://127.0.0.2/r.git
    proxy.seen_auth  ->  ["proxy-user:proxy-pw"]
    proxy.stop()

Every Proxy-Authorization header is recorded decoded ("user:password"). A request without the proxy's
own account gets 407 with `Proxy-Authenticate: Basic`; one with it is sent, in origin form and without
the proxy's headers, to 127.0.0.1:`upstream_port` whatever host it names, and the answer comes back
as it came (the upstream server gives every answer a length).
"""
import socket

from .http_server import _decode_basic
from .listener import Listener


class AccountProxy(Listener):
    def __init__(self, host, port, user, password, upstream_port):
        super().__init__(host, port)  # OSError where the address is taken
        self.user, self.password = user, password
        self.upstream_port = upstream_port
        self.seen_auth = []
        self.requests = []          # the request target of every request, as the client sent it

    def _serve_one(self, conn):
        conn.settimeout(30)
        reader = conn.makefile("rb")
        try:
            while True:
                request = _read_message(reader)
                if request is None:
                    return
                line, headers, body = request
                method, target, version = line.split(" ", 2)
                auth = [v for k, v in headers if k.lower() == "proxy-authorization"]
                creds = [_decode_basic(v) for v in auth]
                with self._lock:
                    self.seen_auth.extend(creds)
                    self.requests.append(target)
                if creds != ["%s:%s" % (self.user, self.password)]:
                    conn.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                                 b"Proxy-Authenticate: Basic realm=\"proxy\"\r\nContent-Length: 0\r\n\r\n")
                    continue
                path = "/" + target.split("://", 1)[-1].partition("/")[2] if "://" in target else target
                kept = [(k, v) for k, v in headers if not k.lower().startswith("proxy-")]
                conn.sendall(self._relay("%s %s %s" % (method, path, version), kept, body))
        except OSError:
            pass
        finally:
            reader.close()
            conn.close()

    def _relay(self, line, headers, body):
        with socket.create_connection(("127.0.0.1", self.upstream_port), timeout=60) as upstream:
            head = line + "\r\n" + "".join("%s: %s\r\n" % (k, v) for k, v in headers) + "\r\n"
            upstream.sendall(head.encode("latin-1") + body)
            reader = upstream.makefile("rb")
            answer = _read_message(reader)
            reader.close()
        status, answer_headers, answer_body = answer
        out = status + "\r\n" + "".join("%s: %s\r\n" % (k, v) for k, v in answer_headers
                                        if k.lower() != "content-length")
        return (out + "Content-Length: %d\r\n\r\n" % len(answer_body)).encode("latin-1") + answer_body


def _read_message(reader):
    """(first line, [(name, value)], body) of one HTTP message, or None at the end of the stream."""
    line = reader.readline()
    if not line:
        return None
    headers = []
    while True:
        raw = reader.readline()
        if raw in (b"\r\n", b"\n", b""):
            break
        name, _, value = raw.decode("latin-1").partition(":")
        headers.append((name.strip(), value.strip()))
    fields = {k.lower(): v for k, v in headers}
    if "chunked" in fields.get("transfer-encoding", "").lower():
        chunks = []
        while True:
            size = int(reader.readline().split(b";")[0].strip() or b"0", 16)
            if size == 0:
                while reader.readline() not in (b"\r\n", b"\n", b""):
                    pass
                break
            chunks.append(reader.read(size))
            reader.readline()
        body = b"".join(chunks)
        headers = [(k, v) for k, v in headers if k.lower() != "transfer-encoding"]
        headers.append(("Content-Length", str(len(body))))
    else:
        body = reader.read(int(fields.get("content-length") or 0))
    return line.decode("latin-1").rstrip("\r\n"), headers, body

