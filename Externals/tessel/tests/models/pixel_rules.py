#!/usr/bin/env python3
"""A model of the luminance rule and of the area-averaging scaler, written
from their rules alone, that gives the expected values of PixelConversionTest
and ImageTest. Single precision is modelled by rounding each value to the
nearest float as it is formed; a double operation on two floats rounded once
to float equals the float operation, so Python's doubles are enough."""
import math
import struct


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def factor(weight, maximum):
    # A channel without values weighs nothing.
    return 0.0 if maximum == 0 else f32(f32(weight) / maximum)


def luminance(r, g, b, rmax, gmax, bmax):
    s = g * factor(0.59, gmax)
    s = s + r * factor(0.3, rmax)
    s = s + b * factor(0.11, bmax)
    return f32(s)


def l8(*args):
    return math.trunc(luminance(*args) * 255.0)


def l16(*args):
    return math.trunc(luminance(*args) * 65535.0)


def alpha8(a, amax):
    return math.trunc(a * factor(255.0, amax))


def scale(src, width, height, tw, th):
    """src: rows of 4-byte tuples; returns rows of tw 4-byte tuples."""
    sx = f32(f32(width) / f32(tw))
    sy = f32(f32(height) / f32(th))
    nudge = f32(0.0001)
    out = []
    y0 = 0.0
    for j in range(th):
        y1 = f32((j + 1) * sy)
        first_row = math.floor(f32(y0 + nudge))
        row_out = []
        x0 = 0.0
        for i in range(tw):
            x1 = f32((i + 1) * sx)
            first_col = math.floor(f32(x0 + nudge))
            sums = [0.0] * 4
            wsum = 0.0
            r = first_row
            while r < y1 and r < height:
                rw = f32(r + 1 - y0) if r < y0 else (f32(y1 - r) if y1 < r + 1 else 1.0)
                c = first_col
                while c < x1 and c < width:
                    cw = f32(c + 1 - x0) if c < x0 else (f32(x1 - c) if x1 < c + 1 else 1.0)
                    w = f32(rw * cw)
                    for k in range(4):
                        sums[k] = f32(sums[k] + (src[r][c][k] if w == 1.0 else f32(src[r][c][k] * w)))
                    wsum = f32(wsum + w)
                    c += 1
                r += 1
            row_out.append(tuple(math.trunc(sums[k] / wsum) for k in range(4)))
            x0 = x1
        out.append(row_out)
        y0 = y1
    return out


if __name__ == '__main__':
    print('white A1R5G5B5 to L8, L16:', l8(31, 31, 31, 31, 31, 31), l16(31, 31, 31, 31, 31, 31))
    print('white R5G6B5 to L8:', l8(31, 63, 31, 31, 63, 31))
    print('white R8G8B8A8 to L16:', l16(255, 255, 255, 255, 255, 255))
    print('R8G8B8A8 (10, 200, 30, 77) to L8, L16, alpha:', l8(10, 200, 30, 255, 255, 255),
          l16(10, 200, 30, 255, 255, 255), alpha8(77, 255))
    print('R5G6B5 0x1234 to L8:', l8(0x1234 >> 11, (0x1234 >> 5) & 63, 0x1234 & 31, 31, 63, 31))
    print('A4R4G4B4 0x9C3F to L8 and alpha:', l8(0xC, 0x3, 0xF, 15, 15, 15), alpha8(0x9, 15))
    row = [(0, 1, 2, 3), (100, 101, 102, 103), (200, 201, 202, 203), (255, 254, 253, 252)]
    print('4x1 to 2x1:', scale([row], 4, 1, 2, 1))
    print('3x1 to 2x1:', scale([row[:3]], 3, 1, 2, 1))
    grid = [[((x * 37 + y * 11) & 255, (x * 5 + y * 71) & 255, (x * 13) & 255, (y * 29) & 255) for x in range(5)]
            for y in range(3)]
    print('5x3 to 2x2:', scale(grid, 5, 3, 2, 2))
    print('5x3 to 7x4:', scale(grid, 5, 3, 7, 4)[1][:3])
