#!/usr/bin/env python3
"""Checks the loopback purchase back end with Python's own HTTP client,
verifying its certificates against the test CA made for the run."""
import base64
import http.client
import json
import os
import ssl
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
MOCK = os.path.join(HERE, "iapsvc.py")
sys.path.insert(0, HERE)
import iapsvc  # noqa: E402


class DecodeFormTest(unittest.TestCase):
    def test_split_at_first_equals_and_plus_kept(self):
        cases = [
            ("", {}),
            ("a=1&b=2", {"a": "1", "b": "2"}),
            ("rdata=ab+c/d==", {"rdata": "ab+c/d=="}),
            ("k=%41%2B&empty=&bare", {"k": "A+", "empty": "", "bare": ""}),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(iapsvc.decode_form(text), expected)


class IapsvcTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.mock = subprocess.Popen([sys.executable, MOCK, "--bootstrap-port", "0"], stdout=subprocess.PIPE,
                                    text=True)
        words = cls.mock.stdout.readline().split()
        fields = dict(zip(words[0::2], words[1::2]))
        assert "ecomm" in fields, words
        cls.ports = {name: int(fields[name]) for name in ("bootstrap", "ecomm", "other", "wrong")}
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
        return response.status, data

    def plain(self, method, path, body=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.ports["bootstrap"], timeout=10)
        return self.exchange(connection, method, path, body)

    def control(self, path, value):
        self.assertEqual(self.plain("POST", path, json.dumps(value))[0], 200)

    def ecomm(self, form, method="POST", listener="ecomm"):
        connection = http.client.HTTPSConnection("127.0.0.1", self.ports[listener], context=self.context,
                                                 timeout=10)
        if method == "GET":
            return self.exchange(connection, "GET", iapsvc.ECOMM_PATH + "?" + form)
        return self.exchange(connection, "POST", iapsvc.ECOMM_PATH, form,
                             {"Content-Type": "application/x-www-form-urlencoded", "X-App": "qpr"})

    def test_bootstrap_points_at_the_ecomm_listener(self):
        status, body = self.plain("GET", "/config/client%201")
        self.assertEqual(status, 200)
        answer = json.loads(body)
        self.assertEqual(answer["crm_iap"], "https://127.0.0.1:%d/partners/crm/" % self.ports["ecomm"])
        self.assertIn("lurrow", answer)

    def test_bootstrap_variants(self):
        cases = [
            ({"crm_iap": ""}, ""),
            ({"crm_iap": "https://127.0.0.1:1/x/"}, "https://127.0.0.1:1/x/"),
            ({}, None),
        ]
        for control, expected in cases:
            with self.subTest(control=control):
                self.control("/__crm_iap", control)
                answer = json.loads(self.plain("GET", "/config/c")[1])
                self.assertEqual(answer.get("crm_iap"), expected)
        self.assertEqual(self.plain("GET", "/config/")[0], 404)

    def test_scripts_answer_by_path_and_action(self):
        self.control("/__script", {"path": "/config/c", "status": 404, "body": "gone"})
        self.assertEqual(self.plain("GET", "/config/c"), (404, b"gone"))
        self.control("/__script", {"path": "/partners/crm/", "action": "pre_transaction", "status": 500})
        self.assertEqual(self.ecomm("action=pre_transaction")[0], 500)
        self.assertEqual(self.ecomm("action=end_transaction"), (200, b'{"status": "1"}'))

    def test_transaction_delivered_only_for_paid_receipts(self):
        self.control("/__paid", {"receipt": "r+1=", "info": {"coins": 5}, "extra": {"bonus": "x"}})
        status, body = self.ecomm("action=transaction&rdata=r+1=")
        self.assertEqual(status, 200)
        answer = json.loads(body)
        self.assertEqual(answer["status"], "delivered")
        self.assertEqual(json.loads(base64.b64decode(answer["info"])), {"coins": 5})
        self.assertEqual(answer["bonus"], "x")
        status, body = self.ecomm("action=transaction&rdata=r%201=")
        self.assertEqual(status, 403)
        self.assertEqual(sorted(json.loads(body)), ["code", "code_str", "message"])

    def test_check_limit_over_get(self):
        self.assertEqual(json.loads(self.ecomm("action=check_limit&shop=", "GET")[1]), {"enabled": True})
        self.control("/__limit", {"enabled": False})
        self.assertEqual(json.loads(self.ecomm("action=check_limit", "GET")[1]), {"enabled": False})

    def test_log_holds_each_request(self):
        self.ecomm("action=pre_transaction&cinfo=a+b")
        log = json.loads(self.plain("GET", "/__log")[1])
        self.assertEqual(len(log), 1)
        entry = log[0]
        self.assertEqual((entry["listener"], entry["method"], entry["path"]), ("ecomm", "POST", "/partners/crm/"))
        self.assertEqual(entry["form"], "action=pre_transaction&cinfo=a+b")
        self.assertEqual(entry["headers"]["X-App"], "qpr")

    def test_other_listeners_fail_verification(self):
        for listener in ("other", "wrong"):
            with self.subTest(listener=listener):
                with self.assertRaises(ssl.SSLError):
                    self.ecomm("action=check_limit", "GET", listener)
        self.assertEqual(json.loads(self.plain("GET", "/__log")[1]), [])


if __name__ == "__main__":
    unittest.main()
