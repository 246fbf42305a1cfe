"""Bicubic resize as the core computes it, written out plainly for comparison: a 24-bit BMP in,
its (part) resampled to a size, and the first differing pixel or "equal" out.

usage: bicubic_resize.py SOURCE.bmp RESULT.bmp LEFT TOP RIGHT BOTTOM"""
import math
import sys

import numpy as np
from PIL import Image


def weight(d):
    a = -0.7
    if d < 1:
        return (a + 2) * d ** 3 - (a + 3) * d ** 2 + 1
    if d < 2:
        return a * d ** 3 - 5 * a * d ** 2 + 8 * a * d - 4 * a
    return 0.0


PRODUCTS = [[math.trunc(weight(k / 64) * v) for v in range(256)] for k in range(128)] + [[0] * 256]


def resample(line, out_n):
    """One line (n x 3 integers) to out_n pixels."""
    n = len(line)
    whole = (out_n * 100 // n) // 100
    out = np.zeros((out_n, 3), dtype=np.int64)
    for x in range(out_n):
        if x <= whole:
            out[x] = line[0]
        elif x <= out_n - whole - 2:
            p = x * n * 64 // out_n
            m, k = p // 64, p % 64
            taps = [min(max(m + d, 0), n - 1) for d in (-1, 0, 1, 2)]
            for c in range(3):
                s = (PRODUCTS[64 + k][line[taps[0]][c]] + PRODUCTS[k][line[taps[1]][c]] +
                     PRODUCTS[64 - k][line[taps[2]][c]] + PRODUCTS[128 - k][line[taps[3]][c]])
                out[x][c] = min(max(s, 0), 255)
        else:
            out[x] = line[n - 1]
    return out


def main():
    source = np.asarray(Image.open(sys.argv[1]).convert("RGB"), dtype=np.int64)
    result = np.asarray(Image.open(sys.argv[2]).convert("RGB"), dtype=np.int64)
    left, top, right, bottom = map(int, sys.argv[3:7])
    part = source[top:bottom, left:right][::-1]  # rows from the bottom up, as stored
    dh, dw = result.shape[0], result.shape[1]
    across = np.array([resample(row, dw) for row in part])           # sh x dw
    down = np.array([resample(across[:, x], dh) for x in range(dw)])  # dw x dh
    expected = down.transpose(1, 0, 2)[::-1]                          # back to rows from the top
    bad = np.argwhere(expected != result)
    print("equal" if len(bad) == 0 else "differs at %s: %s != %s" % (bad[0], expected[tuple(bad[0][:2])], result[tuple(bad[0][:2])]))


main()
