#!/usr/bin/env python3
"""Makes the small archives the aulo tests mount: zips from Python's zipfile,
the same with the "ZET_" index of tools/aulo/zet_index.py, packed archives
from tools/aulo/pack_archive.py, and damaged variants of each.

Usage: make_fixtures.py OUT_DIR TOOLS_DIR
"""

import io
import os
import struct
import sys
import zipfile

out, tools = sys.argv[1], sys.argv[2]
sys.dont_write_bytecode = True
sys.path.insert(0, tools)
import pack_archive  # noqa: E402
import zet_index  # noqa: E402

os.chdir(out)
ENGINE = bytes(range(100))
COIN = b"coin!" * 4


def info(name, method=zipfile.ZIP_STORED):
    entry = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
    entry.compress_type = method
    return entry


def write_zip(path, members):
    with zipfile.ZipFile(path, "w") as archive:
        for name, data, method in members:
            archive.writestr(info(name, method), data)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


STORED = [("Sounds/Engine.WAV", ENGINE, zipfile.ZIP_STORED), ("sounds/coin.raw", COIN, zipfile.ZIP_STORED),
          ("readme.txt", b"read me", zipfile.ZIP_STORED)]
write_zip("stored.zip", STORED)
write_zip("indexed.zip", STORED)
zet_index.main(["zet_index", "indexed.zip"])
write_zip("deflated.zip", [("big.txt", b"deflate me " * 50, zipfile.ZIP_DEFLATED),
                           ("small.txt", b"stored", zipfile.ZIP_STORED)])
write_zip("duplicate.zip", [("a/dup.txt", b"first", zipfile.ZIP_STORED),
                            ("b/DUP.txt", b"second", zipfile.ZIP_STORED)])
write("duplicate-indexed.zip", read("duplicate.zip"))
zet_index.main(["zet_index", "duplicate-indexed.zip"])


class Unseekable(io.RawIOBase):
    def __init__(self, f):
        self.f = f

    def writable(self):
        return True

    def write(self, data):
        return self.f.write(data)


# Written to a pipe-like stream, zipfile puts the sizes in a data descriptor
# after each entry's data.
with open("descriptor.zip", "wb") as f:
    with zipfile.ZipFile(Unseekable(f), "w") as archive:
        archive.writestr(info("first.raw"), ENGINE)
        archive.writestr(info("second.raw"), COIN)

# An index whose second entry has a name of 1024 bytes: the first stays.
stored = read("stored.zip")
entries = zet_index.index_entries("stored.zip")
payload = zet_index.build_payload(entries[:1])
payload = struct.pack("<I", 2) + payload[4:] + struct.pack("<I", 1024) + b"x" * 1024
write("long-index-name.zip", stored + payload + zet_index.trailer(payload))

# An index counting far more entries than its payload holds.
payload = zet_index.build_payload(entries)
write("index-count.zip", stored + struct.pack("<I", 0x7FFFFFFF) + payload[4:] +
      zet_index.trailer(payload))
# An index cut inside its last entry (the trailer's length still matches).
payload = zet_index.build_payload(entries)[:-5]
write("index-cut.zip", stored + payload + zet_index.trailer(payload))
# Trailers: longer than the file, too short, and a one-byte payload.
write("trailer-huge.zip", stored + b"ZET_" + struct.pack("<I", 0x7FFFFFFF))
write("trailer-8.zip", stored + b"ZET_" + struct.pack("<I", 8))
write("trailer-9.bin", b"abcdefgh" + b"P" + b"ZET_" + struct.pack("<I", 9))
write("short.bin", b"ZET_")
# A local header whose name does not fit the scan's name buffer.
write_zip("long-scan-name.zip", [("first.txt", b"one", zipfile.ZIP_STORED),
                                  ("n" * 1100, b"two", zipfile.ZIP_STORED),
                                  ("third.txt", b"three", zipfile.ZIP_STORED)])

MEMBERS = [(b"Sounds/Engine.wav", ENGINE), (b"music/Theme.ogg", COIN)]
write("packed.pak", pack_archive.build(MEMBERS, False, True, pack_archive.DEFAULT_SEEDS))
write("info.pak", pack_archive.build(MEMBERS, True, True, pack_archive.DEFAULT_SEEDS))
packed = read("packed.pak")
write("packed-short.pak", packed[:100])
write("packed-magic.pak", b"Aularch2" + packed[8:])


def patched(at, value):
    return packed[:at] + struct.pack("<I", value) + packed[at + 4:]


# N x 16 wraps to 16 in 32 bits; a huge names blob; no entry table; tables
# past the end.
write("packed-count.pak", patched(16, 0x10000001))
write("packed-blob.pak", patched(20, 0xFFFFFFF0))
write("packed-no-table.pak", patched(24, 0)[:28] + struct.pack("<I", 0) + packed[32:])
write("packed-table-outside.pak", patched(24, len(packed) - 8))
# Entries of the base-name table whose data would run past the file.
table = struct.unpack_from("<I", packed, 24)[0]
outside = bytearray(packed)
for entry in range(2):
    struct.pack_into("<I", outside, table + 16 * entry + 8, 0xFFFFFF00)
write("packed-entry-outside.pak", bytes(outside))
# A zip cut inside its second entry's data.
write("stored-cut.zip", stored[:200])
