#!/usr/bin/env python3
"""The loopback web peer of the transfer tests.

Listens on an ephemeral port of 127.0.0.1 only, prints "port <n>" on its
first output line, and exits when its parent goes away. Routes:
  /echo          method, path, query, header lines and body as JSON
  /status/<n>    status n with a small JSON body
  /headers       names that differ only in case, and a blank value
  /redirect/<n>  n redirects, then /echo
  /loop          redirects to itself for ever
  /gzip          a gzip-encoded text body
  /slow/<ms>     waits, then answers like /echo
  /stall         headers, then silence for 30 s
  /drip          four bytes, one every 500 ms
"""
import gzip
import json
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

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
        elif parts[0] == "headers":
            self.send_body(200, b"{}", extra=(("X-Twice", "first"), ("x-twice", "second"), ("X-Blank", "")))
        else:
            self.send_body(404, b"<html>not here</html>", "text/html")

    do_GET = do_POST = do_HEAD = do_DELETE = do_PUT = handle_any


def watch_parent(parent):
    while os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=watch_parent, args=(os.getppid(),), daemon=True).start()
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
