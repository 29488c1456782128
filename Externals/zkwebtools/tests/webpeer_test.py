#!/usr/bin/env python3
"""Checks the loopback web peer itself with Python's own HTTP client."""
import gzip
import http.client
import json
import os
import subprocess
import sys
import unittest

PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "webpeer.py")


class WebPeerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.peer = subprocess.Popen([sys.executable, PEER], stdout=subprocess.PIPE, text=True)
        line = cls.peer.stdout.readline()
        assert line.startswith("port "), line
        cls.port = int(line.split()[1])

    @classmethod
    def tearDownClass(cls):
        cls.peer.terminate()
        cls.peer.wait()
        cls.peer.stdout.close()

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


if __name__ == "__main__":
    unittest.main()
