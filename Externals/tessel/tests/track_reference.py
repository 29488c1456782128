#!/usr/bin/env python3
"""Values of a rotation channel with 16-bit keys, computed plainly: each
component decoded as stored x scale + bias in 32-bit floats, key times from
frame numbers at 30 per second, and spherical interpolation along the
shorter arc between the two keys around the wanted time.

usage: track_reference.py input output
input lines: "scale" 4 floats, "bias" 4 floats, "frames" n integers,
"key" 4 integers (n lines), "at" the wanted times in milliseconds.
output: one line of four floats per wanted time."""
import math
import struct
import sys


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def slerp(a, b, t):
    d = sum(x * y for x, y in zip(a, b))
    if d < 0:
        a = [-x for x in a]
        d = -d
    if 1.0 - d >= f32(0.05):
        theta = math.acos(min(1.0, d))
        s = math.sin(theta)
        wa = math.sin(theta * (1 - t)) / s
        wb = math.sin(theta * t) / s
        return [wa * x + wb * y for x, y in zip(a, b)]
    q = [x + (y - x) * t for x, y in zip(a, b)]
    n = math.sqrt(sum(x * x for x in q))
    return [x / n for x in q]


def main():
    scale = bias = frames = at = None
    keys = []
    with open(sys.argv[1]) as source:
        for line in source:
            words = line.split()
            if not words:
                continue
            if words[0] == "scale":
                scale = [f32(float(w)) for w in words[1:]]
            elif words[0] == "bias":
                bias = [f32(float(w)) for w in words[1:]]
            elif words[0] == "frames":
                frames = [int(w) for w in words[1:]]
            elif words[0] == "key":
                keys.append([int(w) for w in words[1:]])
            elif words[0] == "at":
                at = [float(w) for w in words[1:]]
    values = [[f32(f32(k * s) + b) for k, s, b in zip(key, scale, bias)] for key in keys]
    times = [math.floor(f32(f * f32(33.333332)) + 0.5) for f in frames]
    with open(sys.argv[2], "w") as out:
        for time in at:
            i = 0
            while i + 1 < len(times) and times[i + 1] <= time:
                i += 1
            if time <= times[0] or i + 1 == len(times) or times[i] == int(time):
                q = values[i]
            else:
                q = slerp(values[i], values[i + 1], (time - times[i]) / (times[i + 1] - times[i]))
            out.write(" ".join(repr(x) for x in q) + "\n")


if __name__ == "__main__":
    main()
