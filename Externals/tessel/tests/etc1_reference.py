#!/usr/bin/env python3
"""A plain ETC1 decoder written from the published format definition, the
reference the engine's decoder is checked against.

Usage: etc1_reference.py blocks.bin pixels.rgb
Reads 8-byte blocks and writes each as 4 rows of 4 RGB pixels (48 bytes),
top row first, blocks one after the other (an image 4 pixels wide).
"""
import sys

# Intensity modifiers (a, b) per table codeword; index 0..3 gives
# +a, +b, -a, -b.
TABLES = [(2, 8), (5, 17), (9, 29), (13, 42), (18, 60), (24, 80), (33, 106), (47, 183)]


def extend4(value):
    return (value << 4) | value


def extend5(value):
    return (value << 3) | (value >> 2)


def signed3(value):
    return value - 8 if value >= 4 else value


def clamp(value):
    return max(0, min(255, value))


def decode_block(block):
    word = int.from_bytes(block, "big")
    bits = lambda high, count: (word >> (high - count + 1)) & ((1 << count) - 1)
    differential = bits(33, 1)
    flipped = bits(32, 1)
    if differential:
        first = [bits(63, 5), bits(55, 5), bits(47, 5)]
        deltas = [signed3(bits(58, 3)), signed3(bits(50, 3)), signed3(bits(42, 3))]
        second = [c + d for c, d in zip(first, deltas)]
        if any(c < 0 or c > 31 for c in second):
            raise ValueError("differential colour out of range")
        bases = [[extend5(c) for c in first], [extend5(c) for c in second]]
    else:
        bases = [[extend4(bits(63, 4)), extend4(bits(55, 4)), extend4(bits(47, 4))],
                 [extend4(bits(59, 4)), extend4(bits(51, 4)), extend4(bits(43, 4))]]
    tables = [bits(39, 3), bits(36, 3)]
    rows = []
    for y in range(4):
        row = bytearray()
        for x in range(4):
            half = (y >= 2) if flipped else (x >= 2)
            i = x * 4 + y
            index = (((word >> (i + 16)) & 1) << 1) | ((word >> i) & 1)
            a, b = TABLES[tables[half]]
            modifier = (a, b, -a, -b)[index]
            row += bytes(clamp(c + modifier) for c in bases[half])
        rows.append(row)
    return b"".join(rows)


def main():
    data = open(sys.argv[1], "rb").read()
    with open(sys.argv[2], "wb") as out:
        for at in range(0, len(data) - len(data) % 8, 8):
            out.write(decode_block(data[at:at + 8]))


if __name__ == "__main__":
    main()
