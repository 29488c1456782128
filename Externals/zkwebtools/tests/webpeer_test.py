#!/usr/bin/env python3
"""Checks the loopback web peer itself with Python's own HTTP client."""
import gzip
import http.client
import json
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PEER = os.path.join(HERE, "webpeer.py")
sys.path.insert(0, HERE)
import testca  # noqa: E402


def start_peer(*arguments):
    """The peer process and the name-value pairs of its first line."""
    peer = subprocess.Popen([sys.executable, PEER, *arguments], stdout=subprocess.PIPE, text=True)
    words = peer.stdout.readline().split()
    fields = dict(zip(words[0::2], words[1::2]))
    assert "port" in fields, words
    return peer, fields


def stop_peer(peer):
    peer.terminate()
    peer.wait()
    peer.stdout.close()


class WebPeerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.peer, fields = start_peer()
        cls.port = int(fields["port"])
        cls.full = int(fields["full"])

    @classmethod
    def tearDownClass(cls):
        stop_peer(cls.peer)

    def fetch(self, method, path, body=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        connection.request(method, path, body=body)
        response = connection.getresponse()
        data = response.read()
        connection.close()
        return response, data

    def test_routes(self):
        cases = [
            ("POST", "/echo?a=1", b"x=1", 200),
            ("GET", "/status/503", None, 503),
            ("GET", "/redirect/2", None, 302),
            ("GET", "/loop", None, 302),
            ("GET", "/nowhere", None, 404),
        ]
        for method, path, body, status in cases:
            with self.subTest(path=path):
                response, _ = self.fetch(method, path, body)
                self.assertEqual(response.status, status)

    def test_echo_reports_the_request(self):
        response, data = self.fetch("POST", "/echo?a=1", b"x=1")
        echo = json.loads(data)
        self.assertEqual((echo["method"], echo["path"], echo["query"], echo["body"]), ("POST", "/echo", "a=1", "x=1"))

    def test_redirect_chain_and_bodies(self):
        response, _ = self.fetch("GET", "/redirect/2")
        self.assertEqual(response.getheader("Location"), "/redirect/1")
        response, _ = self.fetch("GET", "/redirect/1")
        self.assertEqual(response.getheader("Location"), "/echo")
        response, data = self.fetch("GET", "/gzip")
        self.assertEqual(gzip.decompress(data), b"packed text " * 20)
        response, _ = self.fetch("GET", "/headers")
        names = [name for name, _ in response.getheaders()]
        self.assertIn("X-Twice", names)
        self.assertIn("x-twice", names)

    def test_event_streams(self):
        cases = [
            ("/sse", "text/event-stream; charset=utf-8", None),
            ("/sse?ends=crlf", "text/event-stream; charset=utf-8", None),
            ("/sse-lower", "text/event-stream", None),
            ("/sse-chunked?ends=cr", "text/event-stream", "chunked"),
            ("/json-chunked", "application/json", "chunked"),
        ]
        for path, content_type, encoding in cases:
            with self.subTest(path=path):
                response, data = self.fetch("GET", path)
                self.assertEqual(response.getheader("Content-Type"), content_type)
                self.assertEqual(response.getheader("Transfer-Encoding"), encoding)
                if path.startswith("/sse"):
                    ends = {"": "\n", "?ends=crlf": "\r\n", "?ends=cr": "\r"}[path[path.find("?"):] if "?" in path else ""]
                    self.assertTrue(data.startswith((": a comment" + ends + "data: a" + ends).encode()))
        _, data = self.fetch("GET", "/big/1000")
        self.assertEqual(data, b"b" * 1000)

    def test_full_listener_never_answers(self):
        client = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        client.settimeout(0.5)
        with self.assertRaises(socket.timeout):
            client.connect(("127.0.0.1", self.full))
        client.close()

    def test_to_http_points_at_the_plain_port(self):
        response, _ = self.fetch("GET", "/to-http")
        self.assertEqual(response.getheader("Location"), "http://127.0.0.1:%d/echo" % self.port)


class TestCaTest(unittest.TestCase):
    def test_chains_and_names(self):
        with tempfile.TemporaryDirectory() as folder:
            certs = testca.make(folder)
            self.assertFalse(os.path.exists(os.path.join(folder, "ca.key")))
            cases = [
                (certs.ca, certs.server_cert, True),
                (certs.ca, certs.wrong_name_cert, True),
                (certs.ca, certs.other_server_cert, False),
                (certs.other_ca, certs.other_server_cert, True),
            ]
            for ca, cert, trusted in cases:
                with self.subTest(ca=os.path.basename(ca), cert=os.path.basename(cert)):
                    result = subprocess.run(["openssl", "verify", "-CAfile", ca, cert], capture_output=True)
                    self.assertEqual(result.returncode == 0, trusted)
            names = subprocess.run(["openssl", "x509", "-in", certs.server_cert, "-noout", "-ext", "subjectAltName"],
                                   capture_output=True, text=True).stdout
            self.assertIn("IP Address:127.0.0.1", names)


class TlsPeerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.peer, cls.fields = start_peer("--tls")

    @classmethod
    def tearDownClass(cls):
        folder = os.path.dirname(cls.fields["ca"])
        stop_peer(cls.peer)
        # The run's certificates go with the peer.
        assert not os.path.exists(folder), folder

    def fetch(self, listener, path):
        context = ssl.create_default_context(cafile=self.fields["ca"])
        connection = http.client.HTTPSConnection("127.0.0.1", int(self.fields[listener]), timeout=10, context=context)
        try:
            connection.request("GET", path)
            response = connection.getresponse()
            return response, response.read()
        finally:
            connection.close()

    def test_listeners_verified_against_the_test_ca(self):
        response, data = self.fetch("tls", "/echo?a=1")
        self.assertEqual(json.loads(data)["query"], "a=1")
        response, _ = self.fetch("tls", "/to-http")
        self.assertEqual(response.getheader("Location"), "http://127.0.0.1:%s/echo" % self.fields["port"])
        for listener in ("other", "wrong"):
            with self.subTest(listener=listener):
                with self.assertRaises(ssl.SSLCertVerificationError):
                    self.fetch(listener, "/echo")


if __name__ == "__main__":
    unittest.main()
