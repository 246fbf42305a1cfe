#!/usr/bin/env python3
"""Draws the pictures of the hue/saturation/lightness palette into resources/: the spectrum its
colour bars start from (bitmaps/1002.bmp, a 24-bit BMP the core loads as a bitmap) and the arrow
between the bars (icons/4013.png). Run it again after changing a drawing; the files are what the
build embeds. Needs nothing beyond Python itself.

The spectrum fills a bar's place inside its one-pixel frame at the builder's scale (1.5 x 1.75
pixels per dialog unit): the place is 186 x 8 units, 279 x 14 pixels, so the bar is 277 x 12.
"""
import colorsys
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SS = 4  # supersampling of the arrow


def spectrum(width=277, height=12):
    """Hue from red through yellow, green, cyan, blue and magenta back to red, fully saturated."""
    row = bytearray()
    for x in range(width):
        r, g, b = colorsys.hsv_to_rgb(x / (width - 1), 1.0, 1.0)
        row += bytes((round(b * 255), round(g * 255), round(r * 255)))
    row += bytes(-len(row) % 4)
    pixels = bytes(row) * height  # every row alike, so bottom-up order needs no care
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 3779, 3779, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(pixels), 0, 0, 14 + len(header))
    with open(os.path.join(HERE, "bitmaps", "1002.bmp"), "wb") as out:
        out.write(file_header + header + pixels)


def png(path, size, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(rgba[y * size * 4:(y + 1) * size * 4]) for y in range(size))
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as out:
        out.write(data)


def arrow(size=16):
    """A downward arrow: from the spectrum as it is to the spectrum as corrected."""
    ink = (40, 48, 60)
    def inside(x, y):  # in units of the icon, 0..size
        shaft = 6.0 <= x <= 10.0 and 2.0 <= y <= 8.5
        head = 8.0 <= y <= 14.0 and abs(x - 8.0) <= (14.0 - y)
        return shaft or head
    rgba = bytearray()
    for y in range(size):
        for x in range(size):
            hits = sum(inside(x + (i + 0.5) / SS, y + (j + 0.5) / SS) for i in range(SS) for j in range(SS))
            rgba += bytes((*ink, round(255 * hits / (SS * SS))))
    png(os.path.join(HERE, "icons", "4013.png"), size, rgba)


if __name__ == "__main__":
    spectrum()
    arrow()
