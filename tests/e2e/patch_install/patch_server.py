"""A local HTTP server on 127.0.0.1 for the download tests: serves installers and the faults a download must
survive. It runs in a thread of the test process, answers each request on its own thread, and closes by
itself after `lifetime` seconds even if a test forgets it; a stalled response never waits longer than that.

    server = PatchServer()                      # listening on 127.0.0.1:<free port>
    url = server.file("/kb1.exe", data)         # 200 with Content-Length, the body in pieces
    server.status("/gone.exe", 404)             # an error page
    server.gzip("/kb2.exe", data)               # Content-Encoding: gzip, the compressed length
    server.cut("/kb3.exe", data, 4000, rst=True)  # the connection drops after 4000 body bytes (FIN or RST)
    server.stall("/kb4.exe", data, 4000)        # 4000 body bytes, then nothing until released or stopped
    server.requests                             # [(path, {header: value})] in arrival order
    server.stop()
"""

import gzip as gzip_module
import socket
import struct
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PIECE = 8192


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):  # quiet
        pass

    def do_GET(self):
        server = self.server.owner
        with server.lock:
            server.requests.append((self.path, {k.lower(): v for k, v in self.headers.items()}))
            route = server.routes.get(self.path)
        if route is None:
            self._send_head(404, b"not here")
            self.wfile.write(b"not here")
            return
        route(self)

    def _send_head(self, status, body_length, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        if body_length is not None:
            self.send_header("Content-Length", str(body_length if isinstance(body_length, int) else len(body_length)))
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True

    def _send_body(self, data, pause=0.0):
        try:
            for at in range(0, len(data), PIECE):
                self.wfile.write(data[at:at + PIECE])
                if pause:
                    time.sleep(pause)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the program went away mid-body (a test closes it there on purpose)


class PatchServer:
    def __init__(self, lifetime=120.0):
        self.routes = {}
        self.bodies = {}  # url -> the file a complete response there delivers
        self.requests = []
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.httpd = ThreadingHTTPServer(("127.0.0.1", 0), _Handler)
        self.httpd.daemon_threads = True
        self.httpd.owner = self
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, kwargs={"poll_interval": 0.05},
                                       daemon=True)
        self.thread.start()
        self.deadline = time.monotonic() + lifetime
        self.timer = threading.Timer(lifetime, self.stop)
        self.timer.daemon = True
        self.timer.start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def _route(self, path, handler, body=None):
        with self.lock:
            self.routes[path] = handler
            if body is not None:
                self.bodies[self.url(path)] = body
        return self.url(path)

    def paths(self):
        with self.lock:
            return [path for path, _ in self.requests]

    def headers(self, path):
        with self.lock:
            return [h for p, h in self.requests if p == path]

    # -- what a path answers
    def file(self, path, data, pause=0.0, length=True):
        """200 and the body; pause: seconds between 8 KiB pieces; length=False: no Content-Length (the body
        ends when the connection closes)."""
        def send(h):
            h._send_head(200, len(data) if length else None)
            h._send_body(data, pause)
        return self._route(path, send, data)

    def status(self, path, code, body=b"<html><body>error</body></html>"):
        def send(h):
            h._send_head(code, len(body))
            h.wfile.write(body)
        return self._route(path, send)

    def gzip(self, path, data):
        packed = gzip_module.compress(data)

        def send(h):
            h._send_head(200, len(packed), [("Content-Encoding", "gzip")])
            h._send_body(packed)
        return self._route(path, send, data)

    def cut(self, path, data, after, rst=False):
        """Announces the whole length, sends `after` bytes, then ends the connection: an orderly close (FIN) or
        a reset (RST)."""
        def send(h):
            h._send_head(200, len(data))
            h._send_body(data[:after])
            # Time for the client to take in the headers and the first part: a reset throws away whatever the
            # peer has not read yet, and the cut is meant to land mid-body.
            time.sleep(0.5)
            if rst:
                h.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            else:
                h.connection.shutdown(socket.SHUT_WR)
            h.connection.close()
        return self._route(path, send, data)

    def stall(self, path, data, after):
        """Sends `after` bytes of the body and then nothing until release() (then the rest) or the server
        stops (then the connection closes). Bounded by the server's lifetime."""
        released = threading.Event()
        self._released = released

        def send(h):
            h._send_head(200, len(data))
            h._send_body(data[:after])
            while not released.is_set() and not self.stopping.is_set() and time.monotonic() < self.deadline:
                released.wait(0.05)
            if released.is_set():
                h._send_body(data[after:])
        return self._route(path, send, data)

    def release(self):
        self._released.set()

    def stop(self):
        if self.stopping.is_set():
            return
        self.stopping.set()
        self.timer.cancel()
        self.httpd.shutdown()
        self.httpd.server_close()


def refused_url(path="/refused.exe"):
    """An address on 127.0.0.1 where nothing listens: the connection is refused."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return f"http://127.0.0.1:{port}{path}"
