#!/usr/bin/python3
"""Rebuilds the scanner library's tone curves with SciPy's CubicHermiteSpline and compares them.

Usage: tone_curve_oracle.py MANIFEST TABLES
MANIFEST holds one case a line: "name kind parameters...". TABLES holds, for each case in order,
65536 little-endian uint16 entries (16-bit input, 16-bit output). Prints "name maxdiff" per case.
Kinds: spline x0 y0 x1 y1 ... (the table is the spline at 0..65535, clamped to 16 bits);
positive scale; mononeg band scale offset; defneg e; colourneg model channel, then level target
highlight top shift mode strength of the channel and the same seven of green (red and blue follow
the peak of green's curve, built first).
"""
import math
import sys

import numpy as np
from scipy.interpolate import CubicHermiteSpline

IN_MAX = 65535.0
OUT_MAX = 65535.0
TOP = 4294967295.0


def slopes(xs, ys):
    """Neighbour-difference slopes; a zero-width interval counts as 1e-7."""
    def w(a, b):
        h = b - a
        return 1e-7 if h == 0 else h
    n = len(xs)
    m = [0.0] * n
    m[0] = (ys[1] - ys[0]) / w(xs[0], xs[1])
    m[-1] = (ys[-1] - ys[-2]) / w(xs[-2], xs[-1])
    for i in range(1, n - 1):
        m[i] = (ys[i + 1] - ys[i - 1]) / w(xs[i - 1], xs[i + 1])
    return m


def spline(xs, ys):
    """The spline as a function of an array of x, with the library's rules outside the knots."""
    m = slopes(xs, ys)
    # One Hermite piece per segment of nonzero width: a zero-width interval (a step) is never
    # evaluated, and the pieces on either side of it keep their own end knots.
    pieces = {i: CubicHermiteSpline(xs[i:i + 2], ys[i:i + 2], m[i:i + 2])
              for i in range(len(xs) - 1) if xs[i + 1] > xs[i]}

    def f(x):
        segment = np.searchsorted(np.asarray(xs), x, side="right") - 1
        out = np.zeros_like(x, dtype=float)
        for i, piece in pieces.items():
            sel = segment == i
            if np.any(sel):
                out[sel] = piece(x[sel])
        return out

    def at(x):
        x = np.asarray(x, dtype=float)
        v = np.clip(f(np.atleast_1d(x)), 0.0, TOP).reshape(x.shape)
        v = np.where(x <= xs[0], ys[0], v)
        v = np.where(x >= xs[-1], min(ys[-1], TOP), v)
        return v
    return at


def table(values, out_max=OUT_MAX):
    v = np.nan_to_num(np.asarray(values, dtype=float), nan=0.0)
    return np.clip(np.trunc(np.clip(v, 0.0, TOP)), 0, out_max)


def positive(scale):
    ins = [0, 1, 2, 3, 4, 5, 6, 7, 10, 20, 30, 70, 140, 300, 500, 820, 1500, 2400, 3300, 4095]
    outs = [0, 10, 20, 30, 40, 50, 60, 70, 100, 200, 300, 500, 750, 1200, 1580, 2000, 2700, 3380, 3850, 4095]
    f = spline([x * (IN_MAX / 4095.0 / (scale * 0.01)) for x in ins], [y * (OUT_MAX / 4095.0) for y in outs])
    t = table(f(np.arange(65536)))
    t[0] = 0
    return t


def mononeg(band, scale, offset):
    d = 0 if band > 896 else band
    l = 1023 - offset
    m = d + 2 * int((l - d) / 3)
    ins = [0, d // 3, d, m, l]
    outs = [0, 135, 512, 950, 1023]
    f = spline([x / (scale * 0.01) * (IN_MAX / 1023.0) for x in ins], [OUT_MAX - OUT_MAX / 1023.0 * y for y in outs])
    t = table(f(np.arange(65536)))
    t[0] = OUT_MAX
    return t


def defneg(e):
    ins = [25, 64, 96, 128, 160, 192, 224, 255]
    outs = [255, 161, 117, 87, 62, 38, 15, 0]
    f = spline([x * IN_MAX / 255.0 for x in ins], [min(y * e, 255.0) * OUT_MAX / 255.0 for y in outs])
    return table(f(np.arange(65536)))


def colourneg(model, channel, level, target, highlight, top, shift, mode, strength, green_peak=0):
    """The table and the peak the curve leaves for the next channel."""
    gamma = 0.69 if model in (8, 9) else 0.7
    T = lambda x: 1.0 if x <= 0 else x ** -gamma
    lv = min(max(level, 10), 230)
    t12 = T(12)
    K = 1.0 / (t12 - 0.012)
    t70 = T(12 + target * 228.0 / 255.0)
    A = lv / (255.0 * (t70 - 0.012))
    L = (t70 - 0.012) * A * 255.0
    K = ((255.0 - L) / 255.0) / (t12 - t70) if A > K else A
    xs, ys = [], []
    for x in list(range(0, 50)) + list(range(50, 960, 30)):
        t = T(x)
        v = IN_MAX * (t - 0.012) * A if t <= t70 else IN_MAX * ((t - t70) * K + L / 255.0)
        xs.append(IN_MAX - v)
        ys.append(OUT_MAX * (x - 12) / 228.0)
        if ys[-1] > 4 * OUT_MAX:
            break
    f = spline(xs, ys)
    y1 = float(f(IN_MAX - IN_MAX * (lv + shift) / 255.0))
    scale = target * OUT_MAX / (255.0 * y1) if y1 != 0 else 0.0
    yh = float(f(IN_MAX - IN_MAX * highlight / 255.0)) * scale
    P = OUT_MAX * (yh / OUT_MAX) ** (1 / 2.2)
    Q = top * OUT_MAX / 255.0
    ratio = lambda a: a / P if P != 0 else 0.0
    if mode == 0:
        gain = 1.0
    elif mode == 4:
        if channel == 1:
            gain, green_peak = 1.0, math.trunc(P)
        else:
            gain = ratio(green_peak)
    elif mode == 1:
        if channel == 1:
            R = P + (Q - P) * strength
            gain, green_peak = (ratio(R), math.trunc(R)) if ratio(R) > 1 else (1.0, math.trunc(P))
        else:
            gain = ratio(green_peak)
    else:
        gain = ratio(P + (Q - P) * strength)
    t = np.maximum(f(IN_MAX - np.arange(65536)) * scale, 0.0)
    toe = 0.02 - 0.1 ** 2.2
    with np.errstate(invalid="ignore"):
        out = np.where(t < 0.02 * OUT_MAX, t * 5 * gain, OUT_MAX * np.power(np.maximum(t / OUT_MAX - toe, 0), 1 / 2.2) * gain)
    return table(out), green_peak


def main():
    manifest, tables = sys.argv[1], sys.argv[2]
    data = np.fromfile(tables, dtype="<u2")
    with open(manifest) as f:
        cases = [line.split() for line in f if line.strip()]
    for i, case in enumerate(cases):
        name, kind, args = case[0], case[1], [float(a) for a in case[2:]]
        ours = data[i * 65536:(i + 1) * 65536].astype(float)
        if kind == "spline":
            xs, ys = args[0::2], args[1::2]
            theirs = np.clip(table(spline(xs, ys)(np.arange(65536)), TOP), 0, 65535)
        elif kind == "positive":
            theirs = positive(*args)
        elif kind == "mononeg":
            theirs = mononeg(*[int(a) for a in args[:1]], args[1], int(args[2]))
        elif kind == "defneg":
            theirs = defneg(*args)
        elif kind == "colourneg":
            model, channel, own, green = int(args[0]), int(args[1]), args[2:9], args[9:16]
            _, peak = colourneg(model, 1, *green)
            theirs, _ = colourneg(model, channel, *own, green_peak=peak)
        else:
            raise SystemExit("unknown kind " + kind)
        print(name, int(np.max(np.abs(ours - theirs))))


if __name__ == "__main__":
    main()
