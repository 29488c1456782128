#!/usr/bin/env python3
"""Appends the audio engine's "ZET_" index to a zip archive, so that the
engine mounts it without scanning its local headers.

Usage: zet_index.py ARCHIVE.zip

The index lists the entries in central-directory order:
  entry count (u32), then per entry: name length (u32), name, data offset
  (u32), general flags (u16), method (u16), compressed size (u32),
  uncompressed size (u32), extra length (u16)
followed by the trailer: "ZET_" and the total length (payload + 8, u32).
All values are little-endian. The same archive always gives the same bytes.
"""

import struct
import sys
import zipfile

LOCAL_HEADER = struct.Struct("<IHHHHHIIIHH")


def index_entries(path):
    """(name bytes, data offset, flags, method, compressed, uncompressed, extra length)."""
    entries = []
    with open(path, "rb") as raw, zipfile.ZipFile(path) as archive:
        for info in archive.infolist():
            raw.seek(info.header_offset)
            header = LOCAL_HEADER.unpack(raw.read(LOCAL_HEADER.size))
            name_length, extra_length = header[9], header[10]
            data_offset = info.header_offset + LOCAL_HEADER.size + name_length + extra_length
            name = raw.read(name_length)
            entries.append((name, data_offset, info.flag_bits, info.compress_type, info.compress_size,
                            info.file_size, extra_length))
    return entries


def build_payload(entries):
    payload = struct.pack("<I", len(entries))
    for name, offset, flags, method, compressed, uncompressed, extra in entries:
        payload += struct.pack("<I", len(name)) + name
        payload += struct.pack("<IHHIIH", offset, flags, method, compressed, uncompressed, extra)
    return payload


def trailer(payload):
    return b"ZET_" + struct.pack("<I", len(payload) + 8)


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    try:
        entries = index_entries(argv[1])
    except (OSError, zipfile.BadZipFile) as error:
        print(f"zet_index: {argv[1]}: {error}", file=sys.stderr)
        return 1
    payload = build_payload(entries)
    with open(argv[1], "ab") as out:
        out.write(payload + trailer(payload))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
