#!/usr/bin/env python3
"""The loopback web peer of the transfer tests.

Listens on ephemeral ports of 127.0.0.1 only and prints them on its first
output line as name-value pairs: "port <n> full <n>", and with --tls also
"tls <n> other <n> wrong <n> ca <path>". It exits when its parent goes away.
  port   plain HTTP
  full   a listener that never accepts, its backlog filled: connects time out
  tls    HTTPS with the test CA's certificate for localhost and 127.0.0.1
  other  HTTPS with a certificate from an unrelated CA
  wrong  HTTPS with a certificate of the test CA for another name
  ca     the test CA's certificate (made for this run, removed at exit)
Every listener serves the same routes:
  /echo          method, path, query, header lines and body as JSON
  /status/<n>    status n with a small JSON body
  /headers       names that differ only in case, and a blank value
  /redirect/<n>  n redirects, then /echo
  /loop          redirects to itself for ever
  /gzip          a gzip-encoded text body
  /slow/<ms>     waits, then answers like /echo
  /stall         headers, then silence for 30 s
  /drip          four bytes, one every 500 ms
  /to-http       redirects to /echo on the plain port
  /big/<n>       n bytes "b"
  /sse           an event stream (?ends=lf, crlf or cr picks the line end)
  /sse-lower     the same with header names in lower case, as HTTP/2 has them
  /sse-chunked   the same stream, chunked in pieces of five bytes
  /json-chunked  a chunked JSON body
As a module: start(tls=False) starts the listeners on threads and returns a
Peer with the same names as attributes.
"""
import gzip
import json
import os
import shutil
import signal
import socket
import sys
import tempfile
import threading
import time
import urllib.parse
from dataclasses import dataclass
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import testca  # noqa: E402


# The event stream of /sse, written with the line end the query names.
SSE_LINES = [
    ": a comment",
    "data: a",
    "data: b",
    "",
    "retry: 3000",
    "data: r",
    "",
    "event: x",
    "",
    "id: 7",
    "event: y",
    "data:   spaced",
    "",
    "data",
    "",
]
LINE_ENDS = {"lf": "\n", "crlf": "\r\n", "cr": "\r"}


def sse_body(query):
    end = LINE_ENDS.get(urllib.parse.parse_qs(query).get("ends", ["lf"])[0], "\n")
    return end.join(SSE_LINES).encode() + end.encode()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def setup(self):
        # TLS handshakes run here, on the request's own thread, so a client
        # that never finishes one holds up nobody else.
        if hasattr(self.request, "do_handshake"):
            self.request.do_handshake()
        super().setup()

    def send_body(self, status, body, content_type="application/json", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length > 0 else b""
        parts = url.path.strip("/").split("/")
        if parts[0] == "slow" and len(parts) == 2 and parts[1].isdigit():
            time.sleep(int(parts[1]) / 1000.0)
            parts = ["echo"]
        if parts[0] == "echo":
            reply = {
                "method": self.command,
                "path": url.path,
                "query": url.query,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": body.decode("latin-1"),
            }
            self.send_body(200, json.dumps(reply).encode())
        elif parts[0] == "status" and len(parts) == 2 and parts[1].isdigit():
            status = int(parts[1])
            self.send_body(status, json.dumps({"status": status}).encode())
        elif parts[0] == "redirect" and len(parts) == 2 and parts[1].isdigit():
            left = int(parts[1]) - 1
            target = "/echo" if left <= 0 else "/redirect/%d" % left
            self.send_body(302, b"", "text/plain", (("Location", target),))
        elif parts[0] == "to-http":
            target = "http://127.0.0.1:%d/echo" % self.server.plain_port
            self.send_body(302, b"", "text/plain", (("Location", target),))
        elif parts[0] == "loop":
            self.send_body(302, b"", "text/plain", (("Location", "/loop"),))
        elif parts[0] == "gzip":
            packed = gzip.compress(b"packed text " * 20)
            self.send_body(200, packed, "text/plain", (("Content-Encoding", "gzip"),))
        elif parts[0] in ("stall", "drip"):
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", "4")
            self.end_headers()
            self.wfile.flush()
            if parts[0] == "stall":
                time.sleep(30)
                return
            for byte in b"drip":
                time.sleep(0.5)
                self.wfile.write(bytes([byte]))
                self.wfile.flush()
        elif parts[0] == "big" and len(parts) == 2 and parts[1].isdigit():
            self.send_body(200, b"b" * int(parts[1]), "application/octet-stream")
        elif parts[0] == "sse":
            self.send_body(200, sse_body(url.query), "text/event-stream; charset=utf-8")
        elif parts[0] == "sse-lower":
            # Header names as HTTP/2 delivers them.
            body = sse_body(url.query)
            self.send_response(200)
            self.send_header("content-type", "text/event-stream")
            self.send_header("content-length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif parts[0] in ("sse-chunked", "json-chunked"):
            body = sse_body(url.query) if parts[0] == "sse-chunked" else json.dumps({"chunked": True}).encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/event-stream" if parts[0] == "sse-chunked" else "application/json")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            # Pieces of 5 bytes, so lines and line ends are cut anywhere.
            for start in range(0, len(body), 5):
                piece = body[start:start + 5]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.flush()
            self.wfile.write(b"0\r\n\r\n")
        elif parts[0] == "headers":
            self.send_body(200, b"{}", extra=(("X-Twice", "first"), ("x-twice", "second"), ("X-Blank", ""),
                                                  ("Set-Cookie", "session=s3cr3t")))
        else:
            self.send_body(404, b"<html>not here</html>", "text/html")

    do_GET = do_POST = do_HEAD = do_DELETE = do_PUT = handle_any


class Server(ThreadingHTTPServer):
    """A threaded HTTP/1.1 server on 127.0.0.1, over TLS when given a context."""

    daemon_threads = True

    def __init__(self, context=None, handler=None, port=0):
        super().__init__(("127.0.0.1", port), handler or Handler)
        self.context = context
        self.plain_port = 0

    @property
    def port(self):
        return self.server_address[1]

    def get_request(self):
        connection, address = self.socket.accept()
        if self.context is not None:
            connection = self.context.wrap_socket(connection, server_side=True, do_handshake_on_connect=False)
        return connection, address

    def handle_error(self, request, client_address):
        # Refused handshakes and clients that go away are what the tests provoke.
        pass


def full_listener():
    """A listening socket that never accepts, with its accept queue full, so
    that a further connect gets no answer at all."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(0)
    fillers = []
    for _ in range(3):
        filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        filler.setblocking(False)
        filler.connect_ex(listener.getsockname())
        fillers.append(filler)
    return listener, fillers


@dataclass
class Peer:
    port: int
    full: int
    tls: int = 0
    other: int = 0
    wrong: int = 0
    ca: str = ""
    servers: tuple = ()
    kept: tuple = ()
    folder: str = ""

    def line(self):
        text = "port %d full %d" % (self.port, self.full)
        if self.tls:
            text += " tls %d other %d wrong %d ca %s" % (self.tls, self.other, self.wrong, self.ca)
        return text

    def remove_files(self):
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)

    def stop(self):
        """Stops every listener (each takes up to half a second) and removes the certificates."""
        for server in self.servers:
            server.shutdown()
            server.server_close()
        for sock in self.kept:
            sock.close()
        self.remove_files()


def start(tls=False):
    """Starts every listener on threads of this process."""
    plain = Server()
    servers = [plain]
    listener, fillers = full_listener()
    peer = Peer(plain.port, listener.getsockname()[1], kept=tuple([listener] + fillers))
    if tls:
        peer.folder = tempfile.mkdtemp(prefix="webpeer-certs-")
        certs = testca.make(peer.folder)
        for name, cert, key in (("tls", certs.server_cert, certs.server_key),
                                ("other", certs.other_server_cert, certs.other_server_key),
                                ("wrong", certs.wrong_name_cert, certs.wrong_name_key)):
            server = Server(testca.server_context(cert, key))
            servers.append(server)
            setattr(peer, name, server.port)
        peer.ca = certs.ca
    for server in servers:
        server.plain_port = plain.port
        threading.Thread(target=server.serve_forever, daemon=True).start()
    peer.servers = tuple(servers)
    return peer


def watch_parent(parent, peer):
    while os.getppid() == parent:
        time.sleep(0.2)
    peer.remove_files()
    os._exit(0)


def main(arguments):
    peer = start(tls="--tls" in arguments)

    def stop(*_):
        peer.remove_files()
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    threading.Thread(target=watch_parent, args=(os.getppid(), peer), daemon=True).start()
    print(peer.line(), flush=True)
    while True:
        signal.pause()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
