#!/usr/bin/env python3
"""A loopback stand-in for the online services, for the online client's tests.

Listens on 127.0.0.1 only: the bootstrap on plain HTTP (port 20001, the
client's default, for a run by hand; --bootstrap-port chooses another, 0 an
ephemeral one, which is what the tests ask for so that runs never meet), every
service over HTTPS on one ephemeral port, with a certificate of the test CA
made for this run. Prints "bootstrap <n> services <n> ca <path>" on its first
output line and exits when its parent goes away. olsvc.md is its contract.
"""
import hashlib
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

SERVICES = ("auth", "storage", "asset", "leaderboard", "social", "message", "matchmaker", "config")
SOCIAL_CONNECTION_TYPES = ("friend", "neighbor")
SOCIAL_OBJECT_TYPES = ("accounts", "groups", "events", "game_objects")
MESSAGE_TRANSPORTS = ("c2dm", "apns", "inbox", "secured", "wns", "mpns", "gcm")
# The client's own default bootstrap port, for a run by hand; the tests ask for 0.
DEFAULT_BOOTSTRAP_PORT = 20001
# The locator's answers carry one date, so that the server time the client takes from them is known.
FROZEN_DATE = "Mon, 14 Dec 2026 06:00:00 GMT"


@dataclass
class State:
    """What every listener shares."""

    services_port: int = 0
    bootstrap_extra: dict = field(default_factory=dict)
    log: list = field(default_factory=list)
    scripts: dict = field(default_factory=dict)
    data: dict = field(default_factory=dict)      # (owner, key) -> (text, etag)
    profiles: dict = field(default_factory=dict)  # owner -> (object, etag)
    etag_count: int = 0
    assets: dict = field(default_factory=dict)   # (client, name) -> (bytes, etag)
    coupons: dict = field(default_factory=dict)  # (client, code) -> uses left
    boards: dict = field(default_factory=dict)   # name -> {entry: {"score", "display_name"}}
    messages: list = field(default_factory=list)   # {"id", "transport", "to", ...the form}
    endpoints: dict = field(default_factory=dict)  # transport -> [endpoint]
    lists: list = field(default_factory=list)      # the subscribed list names
    message_count: int = 0                         # message ids count from 1 after each reset
    lock: threading.Lock = field(default_factory=threading.Lock)

    def reset(self):
        with self.lock:
            self.bootstrap_extra.clear()
            self.log.clear()
            self.scripts.clear()
            self.data.clear()
            self.profiles.clear()
            self.assets.clear()
            self.coupons.clear()
            self.boards.clear()
            self.messages.clear()
            self.endpoints.clear()
            self.lists.clear()
            self.message_count = 0

    def new_etag(self):
        self.etag_count += 1
        return '"e%d"' % self.etag_count


def merge(target, source):
    for name, value in source.items():
        if isinstance(value, dict) and isinstance(target.get(name), dict):
            merge(target[name], value)
        else:
            target[name] = value


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state = None  # set by start()

    def log_message(self, *arguments):
        pass

    def answer(self, status, body=b"", content_type="application/json", headers=()):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def answer_json(self, status, value, headers=()):
        self.answer(status, json.dumps(value), headers=headers)

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length else b""
        path = url.path
        if path.startswith("/__"):
            return self.control(path, body)
        form = {}
        if self.command == "POST":
            form = dict(urllib.parse.parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True))
        params = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        params.update(form)
        state = self.state
        with state.lock:
            state.log.append({"method": self.command, "path": path, "query": url.query,
                              "form": body.decode("utf-8", "replace"), "headers": dict(self.headers.items())})
            script = state.scripts.get((self.command, path)) or state.scripts.get(("", path))
            body = ""
            status = 200
            if script is not None:
                body = script.get("body", "")
                status = script.get("status", 200)
                bodies = script.get("bodies")
                statuses = script.get("statuses")
                # One body (and status) per request in turn, the last one from then on.
                hits = script.get("_hits", 0)
                script["_hits"] = hits + 1
                if bodies:
                    body = bodies[min(hits, len(bodies) - 1)]
                if statuses:
                    status = statuses[min(hits, len(statuses) - 1)]
        if script is not None:
            time.sleep(script.get("delay", 0) / 1000.0)
            return self.answer(status, body, headers=list(script.get("headers", {}).items()))
        self.route(path, params)

    def control(self, path, body):
        state = self.state
        if path == "/__log" and self.command == "GET":
            with state.lock:
                return self.answer_json(200, list(state.log))
        if path == "/__reset" and self.command == "POST":
            state.reset()
            return self.answer_json(200, {})
        try:
            value = json.loads(body or b"{}")
        except ValueError:
            return self.answer_json(400, {"error": "the body is not JSON"})
        if path == "/__script" and self.command == "POST" and isinstance(value, dict) and "path" in value:
            with state.lock:
                state.scripts[(value.get("method", ""), value["path"])] = value
            return self.answer_json(200, {})
        if path == "/__bootstrap" and self.command == "POST" and isinstance(value, dict):
            with state.lock:
                state.bootstrap_extra.update(value)
            return self.answer_json(200, {})
        return self.answer_json(404, {"error": "no such control route"})

    def route(self, path, params):
        state = self.state
        parts = path.split("/")[1:]
        if len(parts) == 2 and parts[0] == "config" and self.command == "GET" and self.server.context is None:
            answer = {"lurrow": "https://127.0.0.1:%d" % state.services_port, "status": "ok"}
            with state.lock:
                answer.update(state.bootstrap_extra)
            return self.answer_json(200, answer)
        if self.server.context is None:
            return self.answer_json(404, {"error": "the bootstrap serves /config/<client id> only"})
        if path == "/locate" and self.command == "GET":
            service = params.get("service", "")
            if service not in SERVICES:
                return self.answer(404, "unknown service", "text/plain", [("Date", FROZEN_DATE)])
            return self.answer(200, "127.0.0.1:%d/%s" % (state.services_port, service), "text/plain",
                               [("Date", FROZEN_DATE)])
        if not parts or parts[0] not in SERVICES:
            return self.answer_json(404, {"error": "no such service"})
        service, rest = parts[0], parts[1:]
        if service == "auth" and rest == ["authorize"]:
            return self.answer_json(200, {"access_token": "token-" + params.get("client_id", "client"),
                                          "token_type": "bearer"})
        if service == "storage":
            return self.storage(rest, params)
        if service == "config" and rest[:3] == ["configs", "users", "me"] and self.command == "GET":
            return self.config(rest[3:], params)
        if service == "asset" and (rest[:1] == ["coupons"] or (rest[:1] == ["assets"] and len(rest) >= 3)):
            return self.asset(rest, params)
        if service == "leaderboard" and rest[:1] == ["leaderboards"] and len(rest) >= 3:
            return self.leaderboard(rest[1:], params)
        if service == "social":
            return self.social(rest, params)
        if service == "message":
            return self.message(rest, params)
        if service == "matchmaker" and rest[:1] == ["rooms"] and len(rest) >= 2:
            return self.matchmaker(rest[1:], params)
        if service == "asset" and self.command in ("GET", "HEAD"):
            return self.answer(200, b"asset:" + "/".join(rest).encode("utf-8"), "application/octet-stream",
                               [("ETag", '"asset"')])
        return self.answer_json(200, {})

    def storage(self, rest, params):
        state = self.state
        if len(rest) >= 3 and rest[0] == "data":
            owner, key = rest[1], rest[2]
            with state.lock:
                if len(rest) == 4 and rest[3] == "delete" and self.command == "POST":
                    found = state.data.pop((owner, key), None)
                    return self.answer_json(200 if found else 404, {})
                stored = state.data.get((owner, key))
                if self.command == "POST":
                    expected = self.headers.get("If-Match")
                    if expected and (stored is None or stored[1] != expected):
                        return self.answer_json(412, {"error": "e-tag mismatch"})
                    etag = state.new_etag()
                    state.data[(owner, key)] = (params.get("data", ""), etag)
                    return self.answer_json(200, {}, [("ETag", etag)])
                if stored is None:
                    return self.answer_json(404, {"error": "no such key"})
                if self.headers.get("If-None-Match") == stored[1]:
                    return self.answer(304, b"", headers=[("ETag", stored[1])])
                return self.answer(200, stored[0], "text/plain", [("ETag", stored[1])])
        if len(rest) >= 3 and rest[0] == "profiles" and rest[2] == "myprofile":
            owner = rest[1]
            selector = rest[3] if len(rest) > 3 else ""
            with state.lock:
                stored = state.profiles.get(owner)
                if selector == "delete" and self.command == "POST":
                    state.profiles.pop(owner, None)
                    return self.answer_json(200 if stored else 404, {})
                if self.command == "POST":
                    try:
                        value = json.loads(params.get("object", "{}"))
                    except ValueError:
                        return self.answer_json(400, {"error": "the object is not JSON"})
                    if selector:
                        # A selector's member may hold any JSON value.
                        value = {selector: value}
                    elif not isinstance(value, dict):
                        return self.answer_json(400, {"error": "the object is not a JSON object"})
                    profile = json.loads(json.dumps(stored[0])) if stored else {}
                    if params.get("operation", "") == "merge":
                        merge(profile, value)
                    elif selector:
                        profile[selector] = value[selector]
                    else:
                        profile = value
                    state.profiles[owner] = (profile, state.new_etag())
                    return self.answer_json(200, {})
                if stored is None:
                    return self.answer_json(404, {"error": "no profile yet"})
                value = stored[0].get(selector) if selector else stored[0]
                if value is None:
                    return self.answer_json(404, {"error": "no such field"})
                return self.answer_json(200, value, [("ETag", stored[1])])
        return self.answer_json(200, {})

    def asset(self, rest, params):
        """Assets kept per client id and name, their metadata and address, and coupons."""
        state = self.state
        kind, rest = rest[0], [urllib.parse.unquote(part) for part in rest[1:]]
        with state.lock:
            if kind == "coupons":
                if len(rest) == 1 and self.command == "POST":
                    number = int(params.get("num", "1") or "1")
                    length = int(params.get("length", "8") or "8")
                    codes = []
                    for _ in range(number):
                        state.etag_count += 1
                        code = ("C%d" % state.etag_count).ljust(length, "X")[:max(length, 1)]
                        state.coupons[(rest[0], code)] = int(params.get("uses", "1") or "1")
                        codes.append(code)
                    return self.answer_json(200, codes)
                if len(rest) == 2 and self.command == "GET":
                    if (rest[0], rest[1]) not in state.coupons:
                        return self.answer_json(404, {"error": "no such coupon"})
                    return self.answer_json(200, {"code": rest[1], "uses": state.coupons[(rest[0], rest[1])]})
                return self.answer_json(404, {"error": "no such coupon route"})
            if len(rest) < 2:
                return self.answer_json(404, {"error": "no such asset"})
            key = (rest[0], rest[1])
            if len(rest) == 2 and self.command == "POST":
                etag = state.new_etag()
                state.assets[key] = (params.get("data", "").encode("utf-8"), etag)
                return self.answer_json(200, {})
            content, etag = state.assets.get(key, (("asset:assets/" + "/".join(rest[:2])).encode("utf-8"), '"asset"'))
        if len(rest) == 2 and self.command in ("GET", "HEAD"):
            if self.headers.get("If-None-Match") == etag:
                return self.answer(304, b"", headers=[("ETag", etag)])
            # A ranged read is answered whole, with 200.
            return self.answer(200, content, "application/octet-stream", [("ETag", etag)])
        if len(rest) == 4 and rest[2] == "metadata" and self.command == "GET":
            if rest[3] == "hash":
                return self.answer_json(200, {"hash": hashlib.md5(content).hexdigest()})
            if rest[3] == "size":
                return self.answer_json(200, {"size": len(content)})
            return self.answer_json(404, {"error": "no such metadata field"})
        if len(rest) == 3 and rest[2] == "url" and self.command == "GET":
            return self.answer(200, "https://127.0.0.1:%d/asset/files/%s/%s" % (state.services_port, rest[0], rest[1]),
                               "text/plain")
        return self.answer_json(404, {"error": "no such asset route"})

    def leaderboard(self, rest, params):
        """Boards of entries ranked by score, read in either order."""
        state = self.state
        order, name, rest = rest[0], urllib.parse.unquote(rest[1]), [urllib.parse.unquote(p) for p in rest[2:]]
        if order not in ("asc", "desc"):
            return self.answer_json(404, {"error": "no such order"})
        with state.lock:
            board = state.boards.setdefault(name, {})
            if self.command == "POST":
                if rest == ["clear"] and order == "desc":
                    board.clear()
                    return self.answer_json(200, {})
                if len(rest) != 1:
                    return self.answer_json(404, {"error": "no such leaderboard route"})
                score = int(params.get("score", "0") or "0")
                old = board.get(rest[0])
                rule = params.get("replace_score_if", "")
                if old is None or rule == "" or (rule == "higher") == (score > old["score"]):
                    board[rest[0]] = {"score": score, "display_name": params.get("display_name", "")}
                return self.answer_json(200, {})
            ranked = sorted(board.items(), key=lambda item: item[1]["score"], reverse=order == "desc")
            entries = [{"rank": rank + 1, "entry": entry, "score": value["score"],
                        "display_name": value["display_name"]} for rank, (entry, value) in enumerate(ranked)]
        offset = int(params.get("offset", "0") or "0")
        limit = int(params.get("limit", "0") or "0")
        if rest in ([], ["me", "friends"]):
            # Every entry stands in for a friend.
            chosen = entries[offset:]
        elif len(rest) == 1:
            around = [index for index, entry in enumerate(entries) if entry["entry"] == rest[0]]
            if not around:
                return self.answer_json(200, [])
            half = max(limit, 1) // 2
            chosen = entries[max(around[0] - half, 0):]
        else:
            return self.answer_json(404, {"error": "no such leaderboard route"})
        return self.answer_json(200, chosen[:limit] if limit > 0 else chosen)

    def config(self, rest, params):
        """The account's configuration: one document per selector, with a fixed e-tag."""
        selector = "/".join(urllib.parse.unquote(part) for part in rest)
        etag = '"config-%s"' % (selector or "all")
        if self.headers.get("If-None-Match") == etag:
            return self.answer(304, b"", headers=[("ETag", etag)])
        document = [{"selector": selector, "profile_name": params.get("profile_name", ""),
                     "clusters_space": params.get("clusters_space", ""), "values": {"max_level": 50}}]
        return self.answer_json(200, document, [("ETag", etag)])

    def social(self, rest, params):
        """The social service: answers shaped like the service's, naming what was asked.
        Connection types, request types and wall owners outside their lists are 404."""
        get = self.command == "GET"
        rest = [urllib.parse.unquote(part) for part in rest]
        n = len(rest)
        if n >= 3 and rest[2] == "wall":
            if rest[0] not in SOCIAL_OBJECT_TYPES:
                return self.answer_json(404, {"error": "no such wall owner"})
            if n == 3 and get:
                return self.answer_json(200, [{"id": "A1", "owner": "/".join(rest[:2]), "kind": "wall"}])
            return self.answer_json(200, {})
        if n >= 2 and rest[:2] == ["accounts", "me"]:
            tail = rest[2:]
            if tail[:1] == ["connections"]:
                if len(tail) < 2 or tail[1] not in SOCIAL_CONNECTION_TYPES:
                    return self.answer_json(404, {"error": "no such connection type"})
                kind = tail[1]
                if len(tail) == 2 and get:
                    return self.answer_json(200, [{"credential": "anonymous:friend%d" % i, "type": kind}
                                                  for i in (1, 2)])
                if len(tail) == 3 and tail[2] == "import":
                    return self.answer_json(200, [{"credential": params.get("from_credential", ""),
                                                   "imported": 2}])
                return self.answer_json(200, {})
            if tail[:1] == ["import"]:
                return self.answer_json(200, [{"credential": params.get("from_credential", ""),
                                               "import_type": "/".join(tail[1:])}])
            if tail[:1] == ["requests"] and get:
                if tail[1:] == ["sent"]:
                    return self.answer_json(200, [{"id": "S1", "type": params.get("request_type", "any")}])
                if tail[1:] not in ([], ["connection_approval"]):
                    return self.answer_json(404, {"error": "no such request type"})
                return self.answer_json(200, [{"id": "R1", "type": "/".join(tail[1:]) or "any"}])
            if tail in ([], ["status_line"]) or tail[:1] == ["requests"]:
                return self.answer_json(200, {})
        if n >= 2 and rest[0] == "accounts":
            credential, tail = rest[1], rest[2:]
            if tail == [] and get:
                return self.answer_json(200, {"credential": credential, "name": "player"})
            if tail == ["feed"] and get:
                return self.answer_json(200, [{"id": "A1", "owner": credential, "kind": "feed"}])
            if tail == ["trophies"]:
                if get:
                    return self.answer_json(200, [{"trophy_id": "T1", "owner": credential}])
                return self.answer_json(200, {})
        if n >= 1 and rest[0] == "groups":
            if n == 1:
                if get:
                    return self.answer_json(200, [{"id": "G1"}, {"id": "G2"}])
                return self.answer_json(200, {"id": params.get("group_id") or "G1", "name": params.get("name", ""),
                                              "membership": params.get("membership", "")})
            group = rest[1]
            if n == 2:
                return self.answer_json(200, {"id": group, "name": params.get("name", "group " + group)})
            if n == 3 and rest[2] == "members" and get:
                return self.answer_json(200, [{"credential": "anonymous:member%d" % i, "group": group}
                                              for i in (1, 2)])
            if n == 4 and rest[2] == "members" and get:
                return self.answer_json(200, {"credential": rest[3], "group": group})
            return self.answer_json(200, {})
        if n >= 1 and rest[0] == "events":
            if n == 1:
                if get:
                    return self.answer_json(200, [{"id": "E1"}, {"id": "E2"}])
                return self.answer_json(200, {"id": "E1", "name": params.get("name", "")})
            event = rest[1]
            if n == 2:
                return self.answer_json(200, {"id": event, "name": params.get("name", "event " + event)})
            if n == 3 and rest[2] == "tournament":
                return self.answer_json(200, {"id": event, "type": params.get("type", ""),
                                              "leaderboard": params.get("leaderboard", "")})
            return self.answer_json(200, {})
        return self.answer_json(200, {})

    def message(self, rest, params):
        """Endpoints per transport, messages kept as sent (every one stands in for the account's own),
        and list subscriptions. Transports outside the seven names are 404."""
        state = self.state
        rest = [urllib.parse.unquote(part) for part in rest]
        method = self.command
        with state.lock:
            if rest[:1] == ["transports"] and len(rest) >= 3 and rest[2] == "endpoints":
                transport = rest[1]
                if transport not in MESSAGE_TRANSPORTS:
                    return self.answer_json(404, {"error": "no such transport"})
                known = state.endpoints.setdefault(transport, [])
                if len(rest) == 3 and method == "GET":
                    return self.answer_json(200, [{"transport": transport, "endpoint": e} for e in known])
                if rest[3:] == ["delete"] and method == "POST":
                    known.clear()
                    return self.answer_json(200, {})
                if len(rest) == 4 and method == "POST":
                    known.append(rest[3])
                    return self.answer_json(200, {})
                return self.answer_json(404, {"error": "no such endpoint route"})
            if rest == ["messages", "inbox", "multicast"] and method == "POST":
                try:
                    credentials = json.loads(params.get("credentials", ""))
                except ValueError:
                    return self.answer_json(400, {"error": "the credentials are not JSON"})
                for credential in credentials if isinstance(credentials, list) else []:
                    self.keep_message(state, "inbox", str(credential), params)
                return self.answer_json(200, {})
            if rest[:1] == ["messages"] and len(rest) >= 3:
                transport = rest[1]
                if transport not in MESSAGE_TRANSPORTS:
                    return self.answer_json(404, {"error": "no such transport"})
                mine = [m for m in state.messages if m["transport"] == transport]
                if rest[2] != "me":
                    if len(rest) != 3 or method != "POST" or ":" not in rest[2]:
                        return self.answer_json(404, {"error": "no such message route"})
                    self.keep_message(state, transport, rest[2], params)
                    return self.answer_json(200, {})
                if len(rest) == 3 and method == "GET":
                    if params.get("delete") == "1":
                        state.messages[:] = [m for m in state.messages if m["transport"] != transport]
                    return self.answer_json(200, mine)
                if len(rest) == 3 and method == "DELETE":
                    state.messages[:] = [m for m in state.messages if m["transport"] != transport]
                    return self.answer_json(200, {})
                found = [m for m in mine if m["id"] == rest[3]] if len(rest) == 4 else []
                if not found:
                    return self.answer_json(404, {"error": "no such message"})
                if method == "GET":
                    return self.answer_json(200, found[0])
                if method == "DELETE":
                    state.messages.remove(found[0])
                    return self.answer_json(200, {})
                return self.answer_json(404, {"error": "no such message route"})
            if rest == ["lists", "me"] and method == "GET":
                return self.answer_json(200, [{"name": name} for name in state.lists])
            if rest[:1] == ["lists"] and len(rest) >= 3 and rest[2] == "me" and method == "POST":
                name = rest[1]
                if rest[3:] == ["unsubscribe"]:
                    if name in state.lists:
                        state.lists.remove(name)
                    return self.answer_json(200, {})
                if len(rest) == 3:
                    if name not in state.lists:
                        state.lists.append(name)
                    return self.answer_json(200, {})
        return self.answer_json(404, {"error": "no such message route"})

    @staticmethod
    def keep_message(state, transport, recipient, params):
        state.message_count += 1
        message = {"id": "M%d" % state.message_count, "transport": transport, "to": recipient}
        message.update({k: v for k, v in params.items() if k != "access_token"})
        state.messages.append(message)

    def matchmaker(self, rest, params):
        """Two rooms of the client id to list, a room to join (made from the form) and an automatched room."""
        rest = [urllib.parse.unquote(part) for part in rest]
        client = rest[0]
        filters = {k: v for k, v in params.items() if k != "access_token"}
        if len(rest) == 1 and self.command == "GET":
            return self.answer_json(200, [{"id": "%s-room%d" % (client, i), "filters": filters} for i in (1, 2)])
        if rest[1:] == ["quick_join"] and self.command == "POST":
            return self.answer_json(200, {"id": "%s-joined" % client, "name": params.get("name", ""),
                                          "filters": params.get("filters", ""),
                                          "http_room": params.get("http_room", "false")})
        if len(rest) == 3 and rest[1] == "automatch" and self.command == "POST":
            return self.answer_json(200, {"id": "%s-%s" % (client, rest[2]), "user": params.get("user", "")})
        return self.answer_json(404, {"error": "no such room route"})

    do_GET = do_POST = do_HEAD = do_DELETE = do_PUT = handle_any


@dataclass
class Mock:
    bootstrap: int
    services: int
    ca: str
    servers: tuple
    folder: str

    def line(self):
        return "bootstrap %d services %d ca %s" % (self.bootstrap, self.services, self.ca)

    def stop(self):
        for server in self.servers:
            server.shutdown()
            server.server_close()
        shutil.rmtree(self.folder, ignore_errors=True)


def start(bootstrap_port):
    folder = tempfile.mkdtemp(prefix="olsvc-certs-")
    try:
        certs = testca.make(folder)
        state = State()
        handler = type("OlsvcHandler", (Handler,), {"state": state})
        bootstrap = webpeer.Server(None, handler, bootstrap_port)
        services = webpeer.Server(testca.server_context(certs.server_cert, certs.server_key), handler)
    except BaseException:
        shutil.rmtree(folder, ignore_errors=True)
        raise
    state.services_port = services.port
    for server in (bootstrap, services):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    return Mock(bootstrap.port, services.port, certs.ca, (bootstrap, services), folder)


def bootstrap_port_of(arguments):
    """The bootstrap port the command line asks for, or None when it makes no sense."""
    if not arguments:
        return DEFAULT_BOOTSTRAP_PORT
    if len(arguments) != 2 or arguments[0] != "--bootstrap-port":
        return None
    if not (arguments[1].isascii() and arguments[1].isdigit()):
        return None
    port = int(arguments[1])
    return port if port <= 65535 else None


def main(arguments):
    port = bootstrap_port_of(arguments)
    if port is None:
        print("usage: olsvc.py [--bootstrap-port N]  (N from 0 to 65535, 0 for an ephemeral port; default %d)"
              % DEFAULT_BOOTSTRAP_PORT, file=sys.stderr)
        return 2
    try:
        mock = start(port)
    except OSError as error:
        print("olsvc.py: cannot listen on 127.0.0.1:%d: %s" % (port, error.strerror or error), file=sys.stderr)
        return 1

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
