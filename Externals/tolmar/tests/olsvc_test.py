#!/usr/bin/env python3
"""Checks the loopback online-services stand-in with Python's own HTTP client,
verifying its certificate against the test CA made for the run."""
import http.client
import json
import os
import socket
import ssl
import subprocess
import sys
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
MOCK = os.path.join(HERE, "olsvc.py")
sys.path.insert(0, HERE)
import olsvc  # noqa: E402
FROZEN_DATE = "Mon, 14 Dec 2026 06:00:00 GMT"
SERVICES = ("auth", "storage", "asset", "leaderboard", "social", "message", "matchmaker", "config")


class OlsvcTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.mock = subprocess.Popen([sys.executable, MOCK, "--bootstrap-port", "0"], stdout=subprocess.PIPE,
                                    text=True)
        words = cls.mock.stdout.readline().split()
        fields = dict(zip(words[0::2], words[1::2]))
        assert "services" in fields, words
        cls.bootstrap = int(fields["bootstrap"])
        cls.services = int(fields["services"])
        cls.context = ssl.create_default_context(cafile=fields["ca"])

    @classmethod
    def tearDownClass(cls):
        cls.mock.terminate()
        cls.mock.wait()
        cls.mock.stdout.close()

    def setUp(self):
        self.plain("POST", "/__reset")

    def exchange(self, connection, method, path, body=None, headers=None):
        connection.request(method, path, body=body, headers=headers or {})
        response = connection.getresponse()
        data = response.read()
        connection.close()
        return response.status, dict(response.getheaders()), data

    def plain(self, method, path, body=None, headers=None):
        return self.exchange(http.client.HTTPConnection("127.0.0.1", self.bootstrap, timeout=10), method, path,
                             body, headers)

    def tls(self, method, path, form=None, headers=None):
        headers = dict(headers or {})
        body = None
        if form is not None:
            body = urllib.parse.urlencode(form)
            headers["Content-Type"] = "application/x-www-form-urlencoded"
        connection = http.client.HTTPSConnection("127.0.0.1", self.services, context=self.context, timeout=10)
        return self.exchange(connection, method, path, body, headers)

    def script(self, **answer):
        self.assertEqual(self.plain("POST", "/__script", json.dumps(answer))[0], 200)

    def test_the_command_line_defaults_to_the_clients_bootstrap_port(self):
        self.assertEqual(olsvc.DEFAULT_BOOTSTRAP_PORT, 20001)
        self.assertEqual(olsvc.bootstrap_port_of([]), 20001)
        self.assertEqual(olsvc.bootstrap_port_of(["--bootstrap-port", "0"]), 0)
        self.assertEqual(olsvc.bootstrap_port_of(["--bootstrap-port", "65535"]), 65535)
        for arguments in (["--bootstrap-port"], ["--bootstrap-port", "65536"], ["--bootstrap-port", "-1"],
                          ["--bootstrap-port", "x"], ["--bootstrap-port", "\u00b2"], ["--port", "1"],
                          ["--bootstrap-port", "1", "2"]):
            self.assertIsNone(olsvc.bootstrap_port_of(arguments), arguments)

    def test_bad_arguments_and_a_busy_port_end_the_mock_with_a_message(self):
        held = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        held.bind(("127.0.0.1", 0))
        held.listen(1)
        busy = str(held.getsockname()[1])
        try:
            for arguments, code, message in ((["--bootstrap-port", "x"], 2, "usage: olsvc.py"),
                                             (["--bootstrap-port", busy], 1, "cannot listen on 127.0.0.1:" + busy)):
                done = subprocess.run([sys.executable, MOCK] + arguments, capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, code, arguments)
                self.assertEqual(done.stdout, "", arguments)
                self.assertIn(message, done.stderr, arguments)
                self.assertNotIn("Traceback", done.stderr, arguments)
        finally:
            held.close()

    def test_bootstrap_answers_on_the_port_it_printed(self):
        self.assertNotIn(self.bootstrap, (0, self.services))
        status, _, body = self.plain("GET", "/config/client%20one")
        self.assertEqual(status, 200)
        self.assertEqual(json.loads(body), {"lurrow": "https://127.0.0.1:%d" % self.services, "status": "ok"})
        self.plain("POST", "/__bootstrap", json.dumps({"storage": "127.0.0.1:1/storage"}))
        self.assertEqual(json.loads(self.plain("GET", "/config/c")[2])["storage"], "127.0.0.1:1/storage")
        self.assertEqual(self.plain("GET", "/locate?service=auth")[0], 404)

    def test_locator_answers_addresses_with_the_frozen_date(self):
        for service in SERVICES:
            status, headers, body = self.tls("GET", "/locate?service=" + service)
            self.assertEqual((status, body.decode()), (200, "127.0.0.1:%d/%s" % (self.services, service)))
            self.assertEqual(headers["Date"], FROZEN_DATE)
        status, headers, _ = self.tls("GET", "/locate?service=nothing")
        self.assertEqual((status, headers["Date"]), (404, FROZEN_DATE))

    def test_verification_refuses_an_untrusted_peer(self):
        connection = http.client.HTTPSConnection("127.0.0.1", self.services, context=ssl.create_default_context(),
                                                 timeout=10)
        with self.assertRaises(ssl.SSLError):
            connection.request("GET", "/locate?service=auth")
        connection.close()

    def test_one_scripted_answer_per_service(self):
        for service in SERVICES:
            path = "/%s/scripted" % service
            self.script(path=path, status=202, body='{"from": "%s"}' % service, headers={"X-Scripted": service})
            status, headers, body = self.tls("GET", path)
            self.assertEqual((status, json.loads(body), headers["X-Scripted"]), (202, {"from": service}, service))
        self.script(method="POST", path="/auth/authorize", status=401, body="{}")
        self.assertEqual(self.tls("POST", "/auth/authorize", {})[0], 401)
        self.assertEqual(self.tls("GET", "/auth/authorize")[0], 200, "scripted for POST only")

    def test_scripted_bodies_in_turn(self):
        self.script(path="/auth/users/me", status=200, bodies=["one", "two"])
        self.assertEqual([self.tls("GET", "/auth/users/me")[2] for _ in range(3)], [b"one", b"two", b"two"])

    def test_routes_without_a_script(self):
        cases = [
            ("POST", "/auth/authorize", {"client_id": "c1"}, {}, 200,
             {"access_token": "token-c1", "token_type": "bearer"}),
            ("GET", "/leaderboard/leaderboards/desc/race", None, {}, 200, []),
            ("GET", "/nothing/here", None, {}, 404, None),
        ]
        for method, path, form, headers, status, value in cases:
            got_status, _, body = self.tls(method, path, form, headers)
            self.assertEqual(got_status, status, path)
            if value is not None:
                self.assertEqual(json.loads(body), value, path)
        status, headers, body = self.tls("GET", "/asset/assets/car.bin", headers={"Range": "bytes=0-3"})
        self.assertEqual((status, body, headers["ETag"]), (200, b"asset:assets/car.bin", '"asset"'))

    def test_assets_and_coupons(self):
        self.assertEqual(self.tls("POST", "/asset/assets/game/car", {"data": "wheels"})[0], 200)
        status, headers, body = self.tls("GET", "/asset/assets/game/car", headers={"Range": "bytes=2-"})
        self.assertEqual((status, body), (200, b"wheels"))
        self.assertEqual(self.tls("HEAD", "/asset/assets/game/car", headers={"If-None-Match": headers["ETag"]})[0],
                         304)
        self.assertEqual(json.loads(self.tls("GET", "/asset/assets/game/car/metadata/size")[2]), {"size": 6})
        self.assertEqual(self.tls("GET", "/asset/assets/game/car/metadata/colour")[0], 404)
        self.assertTrue(self.tls("GET", "/asset/assets/game/car/url")[2].endswith(b"/asset/files/game/car"))
        codes = json.loads(self.tls("POST", "/asset/coupons/game", {"num": "2", "length": "6", "uses": "3"})[2])
        self.assertEqual([len(code) for code in codes], [6, 6])
        self.assertEqual(json.loads(self.tls("GET", "/asset/coupons/game/" + codes[0])[2]),
                         {"code": codes[0], "uses": 3})
        self.assertEqual(self.tls("GET", "/asset/coupons/game/nothing")[0], 404)

    def test_leaderboards(self):
        for entry, score in (("a", "5"), ("b", "9"), ("me", "7")):
            self.tls("POST", "/leaderboard/leaderboards/asc/race/" + entry, {"score": score, "display_name": entry})
        self.tls("POST", "/leaderboard/leaderboards/asc/race/b", {"score": "1", "replace_score_if": "higher"})
        ranks = lambda path: [e["entry"] for e in json.loads(self.tls("GET", path)[2])]
        self.assertEqual(ranks("/leaderboard/leaderboards/desc/race"), ["b", "me", "a"])
        self.assertEqual(ranks("/leaderboard/leaderboards/asc/race?offset=1&limit=1"), ["me"])
        self.assertEqual(ranks("/leaderboard/leaderboards/asc/race/me/friends?offset=0"), ["a", "me", "b"])
        self.assertEqual(ranks("/leaderboard/leaderboards/asc/race/me?limit=2"), ["a", "me"])
        self.assertEqual(ranks("/leaderboard/leaderboards/asc/race/nobody"), [])
        self.assertEqual(self.tls("POST", "/leaderboard/leaderboards/desc/race/clear")[0], 200)
        self.assertEqual(ranks("/leaderboard/leaderboards/asc/race"), [])

    def test_request_log(self):
        self.tls("POST", "/storage/data/me/k?x=1", {"access_token": "t", "data": "v"}, {"X-Test": "yes"})
        self.tls("GET", "/social/friends?access_token=t")
        log = json.loads(self.plain("GET", "/__log")[2])
        self.assertEqual([(e["method"], e["path"], e["query"]) for e in log],
                         [("POST", "/storage/data/me/k", "x=1"), ("GET", "/social/friends", "access_token=t")])
        self.assertEqual(log[0]["form"], "access_token=t&data=v")
        self.assertEqual(log[0]["headers"]["X-Test"], "yes")
        self.plain("POST", "/__reset")
        self.assertEqual(json.loads(self.plain("GET", "/__log")[2]), [])

    def test_data_etags(self):
        self.assertEqual(self.tls("GET", "/storage/data/me/k")[0], 404)
        status, headers, _ = self.tls("POST", "/storage/data/me/k", {"data": "one"})
        self.assertEqual(status, 200)
        etag = headers["ETag"]
        cases = [
            ("GET", {}, None, 200, b"one"),
            ("GET", {"If-None-Match": etag}, None, 304, b""),
            ("GET", {"If-None-Match": '"other"'}, None, 200, b"one"),
            ("POST", {"If-Match": '"other"'}, {"data": "two"}, 412, None),
            ("POST", {"If-Match": etag}, {"data": "two"}, 200, None),
            ("GET", {}, None, 200, b"two"),
            ("POST", {"If-Match": etag}, {"data": "three"}, 412, None),
        ]
        for method, headers, form, status, body in cases:
            got_status, _, got_body = self.tls(method, "/storage/data/me/k", form, headers)
            self.assertEqual(got_status, status, (method, headers))
            if body is not None:
                self.assertEqual(got_body, body, (method, headers))
        self.assertEqual(self.tls("POST", "/storage/data/me/k/delete", {})[0], 200)
        self.assertEqual(self.tls("GET", "/storage/data/me/k")[0], 404)

    def test_profiles_replace_or_merge(self):
        path = "/storage/profiles/me/myprofile"
        self.assertEqual(self.tls("GET", path)[0], 404)
        steps = [
            ("", {"a": 1, "b": {"c": 2}}, {"a": 1, "b": {"c": 2}}),
            ("merge", {"b": {"d": 3}, "e": 4}, {"a": 1, "b": {"c": 2, "d": 3}, "e": 4}),
            ("", {"z": 0}, {"z": 0}),
        ]
        for operation, value, profile in steps:
            status, _, _ = self.tls("POST", path, {"object": json.dumps(value), "operation": operation})
            self.assertEqual(status, 200)
            self.assertEqual(json.loads(self.tls("GET", path)[2]), profile, operation)
        self.tls("POST", path + "/garage", {"object": json.dumps({"cars": 2}), "operation": ""})
        self.assertEqual(json.loads(self.tls("GET", path + "/garage")[2]), {"cars": 2})
        self.assertEqual(self.tls("POST", path, {"object": "[1]", "operation": ""})[0], 400)
        # A selector's member takes any JSON value.
        self.assertEqual(self.tls("POST", path + "/level", {"object": "3", "operation": ""})[0], 200)
        self.assertEqual(json.loads(self.tls("GET", path + "/level")[2]), 3)
        self.assertEqual(self.tls("POST", path + "/level", {"object": "{bad", "operation": ""})[0], 400)
        self.assertEqual(self.tls("POST", "/storage/profiles/me/myprofile/delete", {})[0], 200)
        self.assertEqual(self.tls("GET", path)[0], 404)

    def test_configuration_with_its_etag(self):
        path = "/config/configs/users/me"
        status, headers, body = self.tls("GET", path + "?access_token=t&profile_name=p")
        self.assertEqual(status, 200)
        self.assertEqual(headers["ETag"], '"config-all"')
        self.assertEqual(json.loads(body)[0]["profile_name"], "p")
        self.assertEqual(self.tls("GET", path, headers={"If-None-Match": '"config-all"'})[:1], (304,))
        status, headers, body = self.tls("GET", path + "/race%2Fcity", headers={"If-None-Match": '"config-all"'})
        self.assertEqual(status, 200)
        self.assertEqual(json.loads(body)[0]["selector"], "race/city")
        self.assertEqual(headers["ETag"], '"config-race/city"')

    def test_social_routes(self):
        cases = [
            ("GET", "/social/accounts/me/connections/neighbor", None, 200,
             [{"credential": "anonymous:friend1", "type": "neighbor"},
              {"credential": "anonymous:friend2", "type": "neighbor"}]),
            ("POST", "/social/accounts/me/connections/enemy", {}, 404, None),
            ("POST", "/social/accounts/me/connections/friend/import", {"from_credential": "facebook:x"}, 200,
             [{"credential": "facebook:x", "imported": 2}]),
            ("GET", "/social/accounts/me/requests", None, 200, [{"id": "R1", "type": "any"}]),
            ("GET", "/social/accounts/me/requests/other", None, 404, None),
            ("GET", "/social/accounts/anonymous%3Abob", None, 200, {"credential": "anonymous:bob", "name": "player"}),
            ("GET", "/social/accounts/me/feed", None, 200, [{"id": "A1", "owner": "me", "kind": "feed"}]),
            ("POST", "/social/groups", {"name": "n", "membership": "open"}, 200,
             {"id": "G1", "name": "n", "membership": "open"}),
            ("GET", "/social/groups/G7/members/anonymous%3Ab", None, 200, {"credential": "anonymous:b", "group": "G7"}),
            ("POST", "/social/events/E3/tournament", {"type": "cup", "leaderboard": "lb"}, 200,
             {"id": "E3", "type": "cup", "leaderboard": "lb"}),
            ("GET", "/social/events/E1/wall", None, 200, [{"id": "A1", "owner": "events/E1", "kind": "wall"}]),
            ("GET", "/social/planets/P1/wall", None, 404, None),
            ("POST", "/social/accounts/me/status_line", {"status_line": "hi"}, 200, {}),
        ]
        for method, path, form, status, value in cases:
            got_status, _, body = self.tls(method, path, form)
            self.assertEqual(got_status, status, path)
            if value is not None:
                self.assertEqual(json.loads(body), value, path)

    def test_message_and_matchmaker_routes(self):
        # Applied in order: each step sees what the earlier ones kept.
        cases = [
            ("POST", "/message/transports/gcm/endpoints/dev%201", {}, 200, {}),
            ("GET", "/message/transports/gcm/endpoints", None, 200, [{"transport": "gcm", "endpoint": "dev 1"}]),
            ("POST", "/message/transports/gcm/endpoints/delete", {}, 200, {}),
            ("GET", "/message/transports/gcm/endpoints", None, 200, []),
            ("GET", "/message/transports/pager/endpoints", None, 404, None),
            ("POST", "/message/messages/apns/anonymous:bob", {"access_token": "t", "payload": "p"}, 200, {}),
            ("POST", "/message/messages/inbox/multicast", {"credentials": '["a:1", "a:2"]', "body": "b"}, 200, {}),
            ("GET", "/message/messages/apns/me", None, 200,
             [{"id": "M1", "transport": "apns", "to": "anonymous:bob", "payload": "p"}]),
            ("GET", "/message/messages/apns/me/M1", None, 200,
             {"id": "M1", "transport": "apns", "to": "anonymous:bob", "payload": "p"}),
            ("DELETE", "/message/messages/apns/me/M1", None, 200, {}),
            ("GET", "/message/messages/apns/me/M1", None, 404, None),
            ("GET", "/message/messages/inbox/me?delete=1", None, 200,
             [{"id": "M2", "transport": "inbox", "to": "a:1", "credentials": '["a:1", "a:2"]', "body": "b"},
              {"id": "M3", "transport": "inbox", "to": "a:2", "credentials": '["a:1", "a:2"]', "body": "b"}]),
            ("GET", "/message/messages/inbox/me", None, 200, []),
            ("POST", "/message/lists/news/me", {}, 200, {}),
            ("GET", "/message/lists/me", None, 200, [{"name": "news"}]),
            ("POST", "/message/lists/news/me/unsubscribe", {}, 200, {}),
            ("GET", "/message/lists/me", None, 200, []),
            ("GET", "/matchmaker/rooms/game?mode=race", None, 200,
             [{"id": "game-room1", "filters": {"mode": "race"}}, {"id": "game-room2", "filters": {"mode": "race"}}]),
            ("POST", "/matchmaker/rooms/game/quick_join", {"name": "n", "filters": "f"}, 200,
             {"id": "game-joined", "name": "n", "filters": "f", "http_room": "false"}),
            ("POST", "/matchmaker/rooms/game/automatch/duel", {"user": "u"}, 200, {"id": "game-duel", "user": "u"}),
        ]
        for method, path, form, status, value in cases:
            got_status, _, body = self.tls(method, path, form)
            self.assertEqual(got_status, status, path)
            if value is not None:
                self.assertEqual(json.loads(body), value, path)


if __name__ == "__main__":
    unittest.main()
