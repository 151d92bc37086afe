"""Ports of the test servers on 127.0.0.1: a free one to try, and the wait until the server answers."""
import socket
import time


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_listening(proc, port, timeout, banner=None):
    """True once 127.0.0.1:port takes a connection (whose first bytes are `banner`, when given);
    False when `proc` ends first or `timeout` seconds pass."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            return False
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
                if banner is None or s.recv(len(banner)).startswith(banner):
                    return True
        except OSError:
            pass
        time.sleep(0.05)
    return False
