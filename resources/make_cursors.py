#!/usr/bin/env python3
"""Draws the image view's cursors into resources/cursors/<id>.png: selection 2354, hand 2135, zoom
in 2195, zoom out 2358, no zoom 2025, focus point 2003 and manual focus 2197. Run it again after
changing a drawing; the PNG files are what the build embeds. Needs python3-pil.

Cursors are 32 x 32 and their hot spot is the middle of the picture (the program loads them so),
so every drawing centres what points: the cross, the lens, the palm. Dark strokes have a light
rim so that they show on any picture.
"""
import math

from PIL import Image, ImageDraw

from make_pictures import SS, canvas, save

SIZE = 32
C = SIZE / 2            # the hot spot
DARK = (0, 0, 0, 255)
LIGHT = (255, 255, 255, 255)
GLASS = (200, 225, 250, 150)


def rimmed_line(d, points, width):
    d.line(points, fill=LIGHT, width=(width + 2) * SS)
    d.line(points, fill=DARK, width=width * SS)


def sc(v):
    return v * SS


def cursor_selection(d):  # a thin cross with an open middle, on whole pixels so that it stays sharp
    m = C + 0.5
    for a, b in (((m, 2), (m, m - 3)), ((m, m + 3), (m, SIZE - 2)), ((2, m), (m - 3, m)), ((m + 3, m), (SIZE - 2, m))):
        rimmed_line(d, [(sc(a[0]), sc(a[1])), (sc(b[0]), sc(b[1]))], 1)


def cursor_hand(d):  # an open palm with four fingers and a thumb
    palm = [sc(C - 6), sc(C - 2), sc(C + 7), sc(C + 11)]
    d.rounded_rectangle([palm[0] - SS, palm[1] - SS, palm[2] + SS, palm[3] + SS], radius=sc(5), fill=DARK)
    for i, top in enumerate((C - 11, C - 13, C - 12, C - 9)):
        x = C - 6 + i * 3.4
        d.rounded_rectangle([sc(x) - SS, sc(top) - SS, sc(x + 2.6) + SS, sc(C + 2)], radius=sc(1.5), fill=DARK)
    d.line([(sc(C - 6), sc(C + 4)), (sc(C - 11), sc(C - 1))], fill=DARK, width=sc(4))
    d.rounded_rectangle(palm, radius=sc(4), fill=LIGHT)
    for i, top in enumerate((C - 11, C - 13, C - 12, C - 9)):
        x = C - 6 + i * 3.4
        d.rounded_rectangle([sc(x), sc(top), sc(x + 2.6), sc(C + 2)], radius=sc(1.3), fill=LIGHT)
    d.line([(sc(C - 6), sc(C + 4)), (sc(C - 10), sc(C)), ], fill=LIGHT, width=sc(2))


def magnifier(d, sign):  # the lens centred on the hot spot, the handle to the bottom right
    r = 8
    a = math.radians(45)
    start = (C + r * math.cos(a), C + r * math.sin(a))
    rimmed_line(d, [(sc(start[0]), sc(start[1])), (sc(C + 14), sc(C + 14))], 3)
    d.ellipse([sc(C - r - 1.5), sc(C - r - 1.5), sc(C + r + 1.5), sc(C + r + 1.5)], fill=LIGHT)
    d.ellipse([sc(C - r), sc(C - r), sc(C + r), sc(C + r)], fill=GLASS, outline=DARK, width=sc(2))
    if sign in ("+", "-"):
        d.line([(sc(C - 4), sc(C)), (sc(C + 4), sc(C))], fill=DARK, width=sc(2))
    if sign == "+":
        d.line([(sc(C), sc(C - 4)), (sc(C), sc(C + 4))], fill=DARK, width=sc(2))


def target(d, ring):  # a focus mark: corner brackets around a dot, or a ring with ticks
    if ring:
        d.ellipse([sc(C - 9), sc(C - 9), sc(C + 9), sc(C + 9)], outline=LIGHT, width=sc(4))
        d.ellipse([sc(C - 9), sc(C - 9), sc(C + 9), sc(C + 9)], outline=DARK, width=sc(2))
        for k in range(8):
            ang = k * math.pi / 4
            p0 = (C + 10 * math.cos(ang), C + 10 * math.sin(ang))
            p1 = (C + 14 * math.cos(ang), C + 14 * math.sin(ang))
            rimmed_line(d, [(sc(p0[0]), sc(p0[1])), (sc(p1[0]), sc(p1[1]))], 1)
    else:
        for sx in (-1, 1):
            for sy in (-1, 1):
                corner = (C + sx * 11, C + sy * 11)
                rimmed_line(d, [(sc(corner[0]), sc(corner[1] - sy * 5)), (sc(corner[0]), sc(corner[1])),
                                (sc(corner[0] - sx * 5), sc(corner[1]))], 2)
    d.ellipse([sc(C - 2.5), sc(C - 2.5), sc(C + 2.5), sc(C + 2.5)], fill=LIGHT)
    d.ellipse([sc(C - 1.5), sc(C - 1.5), sc(C + 1.5), sc(C + 1.5)], fill=DARK)


CURSORS = {
    2354: cursor_selection,
    2135: cursor_hand,
    2195: lambda d: magnifier(d, "+"),
    2358: lambda d: magnifier(d, "-"),
    2025: lambda d: magnifier(d, ""),
    2003: lambda d: target(d, False),
    2197: lambda d: target(d, True),
}


def cursors():
    for ident, draw in CURSORS.items():
        img = canvas(SIZE, SIZE)
        draw(ImageDraw.Draw(img))
        save(img, SIZE, SIZE, "cursors", f"{ident}.png")


if __name__ == "__main__":
    cursors()
