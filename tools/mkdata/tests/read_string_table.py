#!/usr/bin/env python3
"""Reads a string table of the game on its own, with nothing of mkdata's.

Each entry is the key's length (u32 LE), the key, the text's length (u32 LE),
the text (UTF-8) and one separator byte; there is no header. Prints one line
per entry, "<key in hex> <text in hex>", and exits with 1 on a table that is
cut short or holds a text that is not UTF-8.
"""
import struct
import sys


def main(path):
    with open(path, "rb") as table:
        data = table.read()
    at = 0
    lines = []
    while at < len(data):
        fields = []
        for what in ("key", "text"):
            if at + 4 > len(data):
                sys.exit(f"{path}: cut short in the {what} length at byte {at}")
            (length,) = struct.unpack_from("<I", data, at)
            at += 4
            if at + length > len(data):
                sys.exit(f"{path}: the {what} at byte {at} runs past the end")
            fields.append(data[at:at + length])
            at += length
        if at + 1 > len(data):
            sys.exit(f"{path}: no separator after the entry ending at byte {at}")
        at += 1
        try:
            fields[1].decode("utf-8", errors="strict")
        except UnicodeDecodeError as error:
            sys.exit(f"{path}: the text of {fields[0]!r} is not UTF-8: {error}")
        lines.append(fields[0].hex() + " " + fields[1].hex())
    sys.stdout.write("".join(line + "\n" for line in lines))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: read_string_table.py TABLE")
    main(sys.argv[1])
