#!/usr/bin/env python3
"""Certificates for loopback TLS peers, made afresh with the openssl tool.

No key is ever kept in the repository: a test run makes its own into a
folder it owns and removes. The folder gets
  ca.pem                              the test CA
  server.pem, server.key              "localhost" and IP 127.0.0.1, signed by the test CA
  wrong-name.pem, wrong-name.key      only the name "wrong.invalid", signed by the test CA
  other-ca.pem                        a second CA nothing trusts
  other-server.pem, other-server.key  like server.pem, signed by the second CA
As a module: make(folder) returns the Certificates; server_context(cert, key)
gives a server-side ssl.SSLContext. As a script: testca.py FOLDER.
"""
import os
import ssl
import subprocess
import sys
from dataclasses import dataclass

# Elliptic-curve keys are made in milliseconds, so every test run can have its own.
KEY_OPTIONS = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
LOOPBACK_NAMES = "subjectAltName=DNS:localhost,IP:127.0.0.1"


@dataclass
class Certificates:
    folder: str
    ca: str
    server_cert: str
    server_key: str
    wrong_name_cert: str
    wrong_name_key: str
    other_ca: str
    other_server_cert: str
    other_server_key: str


def _openssl(*arguments):
    subprocess.run(["openssl", *arguments], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _make_ca(folder, name, subject):
    cert = os.path.join(folder, name + ".pem")
    key = os.path.join(folder, name + ".key")
    _openssl("req", "-x509", *KEY_OPTIONS, "-keyout", key, "-out", cert, "-days", "2", "-subj", subject,
             "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    return cert, key


def _make_server(folder, name, ca_cert, ca_key, names):
    cert = os.path.join(folder, name + ".pem")
    key = os.path.join(folder, name + ".key")
    request = os.path.join(folder, name + ".csr")
    extensions = os.path.join(folder, name + ".ext")
    with open(extensions, "w", encoding="ascii") as out:
        out.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n" + names + "\n")
    _openssl("req", "-new", *KEY_OPTIONS, "-keyout", key, "-out", request, "-subj", "/CN=localhost")
    _openssl("x509", "-req", "-in", request, "-CA", ca_cert, "-CAkey", ca_key, "-set_serial",
             str(int.from_bytes(os.urandom(8), "big")), "-days", "2", "-extfile", extensions, "-out", cert)
    os.remove(request)
    os.remove(extensions)
    return cert, key


def make(folder):
    """Makes every certificate into `folder` (which must exist)."""
    ca, ca_key = _make_ca(folder, "ca", "/CN=ZK Loopback Test CA")
    server_cert, server_key = _make_server(folder, "server", ca, ca_key, LOOPBACK_NAMES)
    wrong_cert, wrong_key = _make_server(folder, "wrong-name", ca, ca_key, "subjectAltName=DNS:wrong.invalid")
    other_ca, other_ca_key = _make_ca(folder, "other-ca", "/CN=ZK Unrelated Test CA")
    other_cert, other_key = _make_server(folder, "other-server", other_ca, other_ca_key, LOOPBACK_NAMES)
    # Nobody signs with the CA keys after this.
    os.remove(ca_key)
    os.remove(other_ca_key)
    return Certificates(folder, ca, server_cert, server_key, wrong_cert, wrong_key, other_ca, other_cert, other_key)


def server_context(cert, key):
    """A server-side TLS context presenting `cert`."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


def main(arguments):
    if len(arguments) != 1:
        print("usage: testca.py FOLDER", file=sys.stderr)
        return 2
    os.makedirs(arguments[0], exist_ok=True)
    make(arguments[0])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
