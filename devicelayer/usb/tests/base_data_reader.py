#!/usr/bin/python3
"""Reads a model-9 base-data file on its own and prints what a test compares: the reference
values, the sum of each dark and gain plane, and the smallest entry of each infrared table."""
import struct
import sys

ROW = 2688
data = open(sys.argv[1], "rb").read()
if len(data) != 150008:
    sys.exit("size %d" % len(data))


def plane(at, count=ROW):
    return struct.unpack_from("<%dH" % count, data, at)


print("ref", *struct.unpack_from("<4H", data, 0))
for c in range(4):
    print("dark", c, sum(plane(8 + 2 * ROW * c)))
for c in range(3):
    print("gain", c, sum(plane(24008 + 2 * ROW * c)))
for k in range(9):
    print("irmin", k, min(plane(48008 + 6000 * k)))
