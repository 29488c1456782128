#!/usr/bin/env python3
"""A loopback HTTP/2 peer for the transfer tests, over TLS with the test CA.

Speaks only HTTP/2 (ALPN "h2"), through Python's h2 package (Debian's
python3-h2). Prints "port <n> ca <path>" on its first line, or "missing h2"
when the package is not installed, and exits when its parent goes away.
Routes: GET /echo answers 200, JSON {"path", "method"} with the header
x-peer: h2; GET /events answers a text/event-stream of two events (data: a,
then data: b and id: 2); anything else 404.
"""
import json
import os
import shutil
import socket
import ssl
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import testca  # noqa: E402

try:
    import h2.config
    import h2.connection
    import h2.events
except ImportError:
    h2 = None


def answer(connection, stream, headers):
    fields = dict(headers)
    path = fields.get(":path", "")
    method = fields.get(":method", "")
    if path == "/echo":
        body = json.dumps({"path": path, "method": method}).encode()
        connection.send_headers(stream, [(":status", "200"), ("content-type", "application/json"),
                                         ("content-length", str(len(body))), ("x-peer", "h2")])
        connection.send_data(stream, body, end_stream=True)
    elif path == "/events":
        connection.send_headers(stream, [(":status", "200"), ("content-type", "text/event-stream")])
        connection.send_data(stream, b"data: a\n\n")
        connection.send_data(stream, b"data: b\nid: 2\n\n", end_stream=True)
    else:
        connection.send_headers(stream, [(":status", "404"), ("content-length", "0")], end_stream=True)


def serve(sock):
    connection = h2.connection.H2Connection(h2.config.H2Configuration(client_side=False, header_encoding="utf-8"))
    connection.initiate_connection()
    sock.sendall(connection.data_to_send())
    try:
        while True:
            data = sock.recv(65536)
            if not data:
                break
            for event in connection.receive_data(data):
                if isinstance(event, h2.events.RequestReceived):
                    answer(connection, event.stream_id, event.headers)
                elif isinstance(event, h2.events.ConnectionTerminated):
                    sock.sendall(connection.data_to_send())
                    return
            sock.sendall(connection.data_to_send())
    except (OSError, ssl.SSLError):
        pass
    finally:
        sock.close()


def main():
    if h2 is None:
        print("missing h2", flush=True)
        return 0
    folder = tempfile.mkdtemp(prefix="h2peer-certs-")
    certs = testca.make(folder)
    context = testca.server_context(certs.server_cert, certs.server_key)
    context.set_alpn_protocols(["h2"])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)

    def accept():
        while True:
            client, _ = listener.accept()
            try:
                wrapped = context.wrap_socket(client, server_side=True)
            except (OSError, ssl.SSLError):
                client.close()
                continue
            threading.Thread(target=serve, args=(wrapped,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    print("port %d ca %s" % (listener.getsockname()[1], certs.ca), flush=True)
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.2)
    shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
