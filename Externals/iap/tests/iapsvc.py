#!/usr/bin/env python3
"""A loopback stand-in for the purchase back end, for the purchase client's tests.

Listens on 127.0.0.1 only: the bootstrap configuration service on plain HTTP
(port 20001, the client's default; --bootstrap-port chooses another, 0 an
ephemeral one), and the e-commerce service over HTTPS on three ephemeral
ports: "ecomm" with the test CA's certificate for 127.0.0.1, "other" with a
certificate of an unrelated CA and "wrong" with the test CA's certificate for
another name. Prints "bootstrap <n> ecomm <n> other <n> wrong <n> ca <path>"
on its first output line and exits when its parent goes away. iapsvc.md is
its contract.
"""
import base64
import errno
import json
import os
import shutil
import signal
import sys
import tempfile
import threading
import time
import urllib.parse
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "zkwebtools", "tests"))
import testca  # noqa: E402
import webpeer  # noqa: E402

ECOMM_PATH = "/partners/crm/"
# The answer to a receipt nobody registered as paid.
# The content list served until /__content sets another.
DEFAULT_CONTENT = '{"items": []}'
LOCATE_PATHS = ("/locate/config", "/locate/asset")
CONTENT_PATH = "/configs/users/me/iap"
ASSETS_PREFIX = "/assets/"
UNPAID = {"code": 4, "code_str": "receipt not paid", "message": "The receipt was not registered as paid"}


@dataclass
class State:
    """What every listener shares."""

    ecomm_port: int = 0
    crm_iap: object = None          # None: the "ecomm" listener's address; "": empty; False: left out
    paid: dict = field(default_factory=dict)     # receipt -> (info object, extra members)
    limit_enabled: bool = True
    log: list = field(default_factory=list)
    scripts: dict = field(default_factory=dict)  # (path, action) -> answer
    content: str = DEFAULT_CONTENT               # the content list's body
    assets: dict = field(default_factory=dict)   # "<client id>/<name>" (raw path) -> (bytes, hash)
    lock: threading.Lock = field(default_factory=threading.Lock)

    def reset(self):
        with self.lock:
            self.crm_iap = None
            self.paid.clear()
            self.limit_enabled = True
            self.log.clear()
            self.scripts.clear()
            self.content = DEFAULT_CONTENT
            self.assets.clear()


def decode_form(text):
    """Splits at "&" and at the first "=", percent-decoding each side. A "+"
    stays a "+": the client sends receipts and Base64 as they are."""
    form = {}
    for piece in text.split("&") if text else []:
        key, _, value = piece.partition("=")
        form[urllib.parse.unquote(key)] = urllib.parse.unquote(value)
    return form


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state = None     # set by start()
    listener = ""    # set by start()

    def log_message(self, *arguments):
        pass

    def answer(self, status, body=b"", content_type="application/json"):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def answer_json(self, status, value):
        self.answer(status, json.dumps(value))

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        if url.path.startswith("/__") and self.listener == "bootstrap":
            return self.control(url.path, body)
        params = decode_form(url.query)
        if self.command == "POST":
            params.update(decode_form(body))
        action = params.get("action", "")
        state = self.state
        with state.lock:
            state.log.append({"listener": self.listener, "method": self.command, "path": url.path,
                              "query": url.query, "form": body, "headers": dict(self.headers.items())})
            script = state.scripts.get((url.path, action)) or state.scripts.get((url.path, ""))
        if script is not None:
            time.sleep(script.get("delay", 0) / 1000.0)
            return self.answer(script.get("status", 200), script.get("body", ""))
        if self.listener == "bootstrap":
            return self.bootstrap(url.path)
        if url.path in LOCATE_PATHS:
            with state.lock:
                port = state.ecomm_port
            return self.answer(200, "127.0.0.1:%d" % port, "text/plain")
        if url.path == CONTENT_PATH:
            return self.content(params)
        if url.path.startswith(ASSETS_PREFIX):
            return self.asset(url.path[len(ASSETS_PREFIX):])
        if url.path != ECOMM_PATH:
            return self.answer_json(404, {"code": 404, "code_str": "no such route", "message": url.path})
        return self.ecomm(action, params)

    def bootstrap(self, path):
        if not path.startswith("/config/") or len(path) == len("/config/"):
            return self.answer_json(404, {"error": "the bootstrap serves /config/<client id> only"})
        state = self.state
        with state.lock:
            crm_iap = state.crm_iap
            port = state.ecomm_port
        answer = {"lurrow": "https://127.0.0.1:%d" % port}
        if crm_iap is None:
            answer["crm_iap"] = "https://127.0.0.1:%d%s" % (port, ECOMM_PATH)
        elif crm_iap is not False:
            answer["crm_iap"] = crm_iap
        return self.answer_json(200, answer)

    def content(self, params):
        if not params.get("access_token"):
            return self.answer_json(401, {"error": "access_token missing"})
        with self.state.lock:
            body = self.state.content
        return self.answer(200, body)

    def asset(self, path):
        """<client id>/<name> answers the bytes, <client id>/<name>/metadata/hash
        {"hash": ...}; the path is matched as it arrived, undecoded."""
        metadata = path.endswith("/metadata/hash")
        key = path[:-len("/metadata/hash")] if metadata else path
        with self.state.lock:
            found = self.state.assets.get(key)
        if found is None:
            return self.answer_json(404, {"error": "no such asset", "path": path})
        data, digest = found
        if metadata:
            return self.answer_json(200, {"hash": digest})
        return self.answer(200, data, "application/octet-stream")

    def ecomm(self, action, params):
        state = self.state
        if action in ("pre_transaction", "end_transaction"):
            return self.answer_json(200, {"status": "1"})
        if action == "transaction":
            with state.lock:
                paid = state.paid.get(params.get("rdata"))
            if paid is None:
                return self.answer_json(403, UNPAID)
            info, extra = paid
            answer = {"status": "delivered",
                      "info": base64.b64encode(json.dumps(info).encode("utf-8")).decode("ascii")}
            answer.update(extra)
            return self.answer_json(200, answer)
        if action == "check_limit":
            with state.lock:
                enabled = state.limit_enabled
            return self.answer_json(200, {"enabled": enabled})
        return self.answer_json(400, {"code": 400, "code_str": "unknown action", "message": action})

    def control(self, path, body):
        state = self.state
        try:
            value = json.loads(body) if body else {}
        except ValueError:
            return self.answer_json(400, {"error": "control bodies are JSON"})
        if path == "/__log" and self.command == "GET":
            with state.lock:
                return self.answer_json(200, list(state.log))
        if self.command != "POST":
            return self.answer_json(404, {"error": "unknown control route"})
        with state.lock:
            if path == "/__reset":
                pass
            elif path == "/__script" and isinstance(value, dict) and "path" in value:
                state.scripts[(value["path"], value.get("action", ""))] = value
            elif path == "/__paid" and isinstance(value, dict) and "receipt" in value:
                state.paid[value["receipt"]] = (value.get("info", {}), value.get("extra", {}))
            elif path == "/__limit" and isinstance(value, dict):
                state.limit_enabled = value.get("enabled", True)
            elif path == "/__content" and isinstance(value, dict) and isinstance(value.get("body"), str):
                state.content = value["body"]
            elif path == "/__asset" and isinstance(value, dict) and "path" in value:
                state.assets[value["path"]] = (base64.b64decode(value.get("base64", "")), value.get("hash", ""))
            elif path == "/__crm_iap" and isinstance(value, dict):
                state.crm_iap = value.get("crm_iap", False)
            else:
                return self.answer_json(404, {"error": "unknown control route"})
        if path == "/__reset":
            state.reset()
        return self.answer_json(200, {})

    do_GET = do_POST = do_HEAD = do_DELETE = do_PUT = handle_any


@dataclass
class Mock:
    bootstrap: int
    ports: dict
    ca: str
    servers: tuple
    folder: str

    def line(self):
        return "bootstrap %d ecomm %d other %d wrong %d ca %s" % (
            self.bootstrap, self.ports["ecomm"], self.ports["other"], self.ports["wrong"], self.ca)

    def stop(self):
        for server in self.servers:
            server.shutdown()
            server.server_close()
        shutil.rmtree(self.folder, ignore_errors=True)


def bind_bootstrap(handler, port, patience=600.0):
    """The bootstrap listener. On a fixed port a second mock waits for the
    first one to go away instead of failing."""
    deadline = time.monotonic() + patience
    while True:
        try:
            return webpeer.Server(None, handler, port)
        except OSError as error:
            if error.errno != errno.EADDRINUSE or port == 0 or time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def start(bootstrap_port=20001):
    folder = tempfile.mkdtemp(prefix="iapsvc-certs-")
    certs = testca.make(folder)
    state = State()

    def handler_for(listener):
        return type("IapsvcHandler", (Handler,), {"state": state, "listener": listener})

    bootstrap = bind_bootstrap(handler_for("bootstrap"), bootstrap_port)
    servers = [bootstrap]
    ports = {}
    for name, cert, key in (("ecomm", certs.server_cert, certs.server_key),
                            ("other", certs.other_server_cert, certs.other_server_key),
                            ("wrong", certs.wrong_name_cert, certs.wrong_name_key)):
        server = webpeer.Server(testca.server_context(cert, key), handler_for(name))
        servers.append(server)
        ports[name] = server.port
    state.ecomm_port = ports["ecomm"]
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    return Mock(bootstrap.port, ports, certs.ca, tuple(servers), folder)


def main(arguments):
    port = 20001
    if len(arguments) == 2 and arguments[0] == "--bootstrap-port":
        port = int(arguments[1])
    elif arguments:
        print("usage: iapsvc.py [--bootstrap-port N]", file=sys.stderr)
        return 2
    mock = start(port)

    def stop(*_):
        shutil.rmtree(mock.folder, ignore_errors=True)
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            time.sleep(0.2)
        stop()

    threading.Thread(target=watch_parent, daemon=True).start()
    print(mock.line(), flush=True)
    while True:
        signal.pause()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
