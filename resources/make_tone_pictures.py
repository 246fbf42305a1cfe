#!/usr/bin/env python3
"""Draws the pictures of the tone-curve and balance palettes into resources/: the grey input
ramp under the balance curve (bitmaps/1013.bmp, dark to light from left to right), the ramp the
output strip beside it starts from (bitmaps/1025.bmp, dark at the bottom, light at the top), and
the tone palette's button icons (icons/4007, 4011, 4021, 4039, 4066, 4069, 4078). Run it again
after changing a drawing; the files are what the build embeds. Needs nothing beyond Python itself.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SS = 4  # supersampling of the icons


def bmp(name, width, height, level):
    """A 24-bit grey BMP whose level at (x, y from the top) is level(x, y)."""
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            v = level(x, y)
            row += bytes((v, v, v))
        row += bytes(-len(row) % 4)
        rows.append(bytes(row))
    pixels = b"".join(reversed(rows))  # bottom-up
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 3779, 3779, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(pixels), 0, 0, 14 + len(header))
    with open(os.path.join(HERE, "bitmaps", name), "wb") as out:
        out.write(file_header + header + pixels)


def png(name, size, inside, ink):
    rgba = bytearray()
    for y in range(size):
        for x in range(size):
            hits = sum(inside(x + (i + 0.5) / SS, y + (j + 0.5) / SS) for i in range(SS) for j in range(SS))
            rgba += bytes((*ink, round(255 * hits / (SS * SS))))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(rgba[y * size * 4:(y + 1) * size * 4]) for y in range(size))
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(os.path.join(HERE, "icons", name), "wb") as out:
        out.write(data)


def dropper(fill):
    """A pipette from the top right to the bottom left: an outlined body, its tip filled."""
    def inside(x, y):
        u, v = (x - y) / 1.414, (x + y - 16) / 1.414  # u across, v along the pipette
        body = abs(u) <= 1.6 and -7.0 <= v <= 5.5
        bulb = u * u + (v - 7.0) ** 2 <= 6.0
        tip = abs(u) <= 0.8 and -10.5 <= v < -7.0
        outline = body and (abs(u) >= 0.9 or v <= -6.3 or v >= 4.8)
        return outline or bulb or tip or (fill and body)
    return inside


def smooth(x, y):
    import math
    cy = 8 - 6 * math.sin((x - 8) / 16 * math.pi * 1.6)
    return 1 <= x <= 15 and abs(y - cy) <= 1.1


def freehand(x, y):
    import math
    cy = 8 + 3 * math.sin(x * 1.3) - (x - 8) * 0.5
    return 1 <= x <= 15 and abs(y - cy) <= 1.0


def widen(x, y):
    bars = any(abs(x - c) <= 1.0 and 3 <= y <= 13 for c in (3, 8, 13))
    return bars


def histogram(x, y):
    import math
    h = 12 * math.exp(-((x - 7) / 4.0) ** 2) + 1
    return 1 <= x <= 15 and 15 - h <= y <= 15


if __name__ == "__main__":
    bmp("1013.bmp", 256, 12, lambda x, y: x)
    bmp("1025.bmp", 12, 256, lambda x, y: 255 - y)
    png("4007.png", 16, dropper(True), (0, 0, 0))
    png("4021.png", 16, dropper(True), (128, 128, 128))
    png("4078.png", 16, dropper(False), (0, 0, 0))
    png("4011.png", 16, smooth, (30, 30, 30))
    png("4039.png", 16, freehand, (30, 30, 30))
    png("4066.png", 16, widen, (30, 30, 30))
    png("4069.png", 16, histogram, (30, 30, 30))
