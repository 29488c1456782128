#!/usr/bin/env python3
"""Corrected Block TEA written from the published algorithm, as an oracle.

usage: xxtea_oracle.py encrypt|decrypt KEYHEX(32 bytes hex, 4 little-endian words) DATAHEX
Prints the result in hex. Data is zero-padded to whole 32-bit words."""
import struct, sys

DELTA, MASK = 0x9E3779B9, 0xFFFFFFFF


def mx(y, z, s, p, e, k):
    return ((((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((s ^ y) + (k[(p & 3) ^ e] ^ z))) & MASK


def run(mode, k, v):
    n = len(v)
    rounds = 6 + 52 // n
    if mode == "encrypt":
        s, z = 0, v[n - 1]
        for _ in range(rounds):
            s = (s + DELTA) & MASK
            e = (s >> 2) & 3
            for p in range(n):
                y = v[(p + 1) % n]
                v[p] = (v[p] + mx(y, z, s, p, e, k)) & MASK
                z = v[p]
    else:
        s, y = (rounds * DELTA) & MASK, v[0]
        for _ in range(rounds):
            e = (s >> 2) & 3
            for p in range(n - 1, -1, -1):
                z = v[p - 1]
                v[p] = (v[p] - mx(y, z, s, p, e, k)) & MASK
                y = v[p]
            s = (s - DELTA) & MASK
    return v


mode, key, data = sys.argv[1], bytes.fromhex(sys.argv[2]), bytes.fromhex(sys.argv[3])
data += b"\0" * (-len(data) % 4)
words = run(mode, list(struct.unpack("<4I", key)), list(struct.unpack("<%dI" % (len(data) // 4), data)))
print(struct.pack("<%dI" % len(words), *words).hex())
