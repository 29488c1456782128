#!/usr/bin/env python3
"""Writes the audio engine's packed archive.

Usage: pack_archive.py [--index-only] [--no-names] [--seeds S1 S2] OUT NAME=FILE...

"Aularch1" archives carry the members' data; with --index-only the file is
an "Aulinfo1" index of the same entries without their data. Layout
(little-endian):
  header, 128 bytes: magic (8), 0 (4), names-present byte (1 or 0), 0 (3),
    entry count, names-blob size, offsets of the entry tables for base names
    and for full paths, of the name-offset tables for base names and for full
    paths, of the names blob, hash seeds 1 and 2 (u32 each), zeros to 128
  the members' data in the order given (Aularch1 only)
  two entry tables of 16-byte entries (hash 1, hash 2, size, offset), sorted
    by (hash 1, hash 2), the first keyed by base names, the second by full paths
  two name-offset tables (u32 per entry, in the order of the matching table)
  the names blob: every full path, then every base name, each ending in 0
Hashes are MurmurHash2 of the name with A..Z taken as a..z. The same inputs
always give the same bytes.
"""

import struct
import sys

HEADER_SIZE = 128
DEFAULT_SEEDS = (0x2F0BEA55, 0x7C1E9A11)


def murmur2(data, seed):
    m, r = 0x5BD1E995, 24
    data = bytes(b + 32 if 65 <= b <= 90 else b for b in data)
    h = (seed ^ len(data)) & 0xFFFFFFFF
    whole = len(data) // 4 * 4
    for i in range(0, whole, 4):
        k = struct.unpack_from("<I", data, i)[0]
        k = (k * m) & 0xFFFFFFFF
        k ^= k >> r
        k = (k * m) & 0xFFFFFFFF
        h = (h * m) & 0xFFFFFFFF
        h ^= k
    tail = data[whole:]
    if len(tail) == 3:
        h ^= tail[2] << 16
    if len(tail) >= 2:
        h ^= tail[1] << 8
    if len(tail) >= 1:
        h ^= tail[0]
        h = (h * m) & 0xFFFFFFFF
    h ^= h >> 13
    h = (h * m) & 0xFFFFFFFF
    h ^= h >> 15
    return h


def base_name(name):
    return name.replace(b"\\", b"/").rsplit(b"/", 1)[-1]


def build(members, index_only, names, seeds):
    """members: [(name bytes, data bytes)] -> archive bytes."""
    body = b""
    located = []
    for name, data in members:
        offset = HEADER_SIZE + len(body)
        if not index_only:
            body += data
        located.append((name, offset, len(data)))

    blob = b""
    full_at, base_at = [], []
    for name, _, _ in located:
        full_at.append(len(blob))
        blob += name + b"\0"
    for name, _, _ in located:
        base_at.append(len(blob))
        blob += base_name(name) + b"\0"

    def table(key_of, name_at):
        rows = []
        for i, (name, offset, size) in enumerate(located):
            key = key_of(name)
            rows.append((murmur2(key, seeds[0]), murmur2(key, seeds[1]), size, offset, name_at[i]))
        rows.sort(key=lambda row: (row[0], row[1]))
        entries = b"".join(struct.pack("<IIII", *row[:4]) for row in rows)
        offsets = b"".join(struct.pack("<I", row[4]) for row in rows)
        return entries, offsets

    base_entries, base_offsets = table(base_name, base_at)
    full_entries, full_offsets = table(lambda n: n, full_at)
    at = HEADER_SIZE + len(body)
    layout = {}
    for key, part in (("base", base_entries), ("full", full_entries), ("base_names", base_offsets),
                      ("full_names", full_offsets), ("blob", blob)):
        layout[key] = at
        at += len(part)
    magic = b"Aulinfo1" if index_only else b"Aularch1"
    header = magic + struct.pack("<I", 0) + bytes([1 if names else 0, 0, 0, 0])
    header += struct.pack("<IIIIIIIII", len(located), len(blob), layout["base"], layout["full"],
                          layout["base_names"], layout["full_names"], layout["blob"], seeds[0], seeds[1])
    header = header.ljust(HEADER_SIZE, b"\0")
    return header + body + base_entries + full_entries + base_offsets + full_offsets + blob


def main(argv):
    args = argv[1:]
    index_only = False
    names = True
    seeds = DEFAULT_SEEDS
    while args and args[0].startswith("--"):
        option = args.pop(0)
        if option == "--index-only":
            index_only = True
        elif option == "--no-names":
            names = False
        elif option == "--seeds" and len(args) >= 2:
            seeds = (int(args.pop(0), 0) & 0xFFFFFFFF, int(args.pop(0), 0) & 0xFFFFFFFF)
        else:
            print(f"pack_archive: unknown option {option}", file=sys.stderr)
            return 2
    if not args or any("=" not in member for member in args[1:]):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    members = []
    try:
        for member in args[1:]:
            name, path = member.split("=", 1)
            with open(path, "rb") as source:
                members.append((name.encode("utf-8"), source.read()))
        with open(args[0], "wb") as out:
            out.write(build(members, index_only, names, seeds))
    except OSError as error:
        print(f"pack_archive: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
