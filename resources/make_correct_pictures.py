#!/usr/bin/env python3
"""Draws the correction page's button icons into resources/icons/, 16 x 16 like the index page's:
4071 tone curve, 4009 brightness and colour balance, 4024 hue/saturation/lightness, 4076 variations,
2077 selective colour, 2079 unsharp mask, 4073 undo, 4044 redo, 4047 reset, 4067 snapshot, 4057
register a correction job, 4065 before and after; and the eyedropper cursors into
resources/cursors/: 2014 black point, 2131 grey point, 2364 white point (32 x 32, the pipette's tip
on the hot spot in the middle). Run it again after changing a drawing; the files are what the build
embeds. Needs python3-pil.
"""
import math
import os

from PIL import Image, ImageDraw

from make_index_pictures import BLUE, FILM, GOLD, GREEN, INK, PAPER, SS, icon, save

HERE = os.path.dirname(os.path.abspath(__file__))
RED = (200, 60, 50, 255)
LIGHT = (255, 255, 255, 255)
DARK = (0, 0, 0, 255)


def tone_curve(d, n):
    d.rectangle([1 * n, 1 * n, 15 * n, 15 * n], fill=PAPER, outline=INK, width=n)
    points = [(2 * n + t * 12 * n, 14 * n - (t ** 0.6) * 12 * n) for t in [k / 16 for k in range(17)]]
    d.line(points, fill=BLUE, width=int(1.5 * n))


def balance(d, n):
    for k, colour in enumerate([RED, GREEN, BLUE]):
        y = (3 + 5 * k) * n
        d.line([(1 * n, y), (15 * n, y)], fill=INK, width=n)
        x = (5 + 3 * k) * n
        d.rectangle([x - 1.5 * n, y - 2 * n, x + 1.5 * n, y + 2 * n], fill=colour, outline=INK)


def hsl(d, n):
    box = [1 * n, 1 * n, 15 * n, 15 * n]
    for k in range(12):
        hue = k / 12
        r, g, b = [int(255 * max(0, min(1, abs((hue * 6 + o) % 6 - 3) - 1))) for o in (0, 4, 2)]
        d.pieslice(box, k * 30 - 90, (k + 1) * 30 - 90, fill=(r, g, b, 255))
    d.ellipse([5 * n, 5 * n, 11 * n, 11 * n], fill=PAPER, outline=INK)


def variations(d, n):
    colours = [RED, GOLD, GREEN, (150, 80, 170, 255), PAPER, (60, 170, 190, 255), BLUE, FILM, (230, 120, 160, 255)]
    for row in range(3):
        for col in range(3):
            x, y = 1 * n + col * 5 * n, 1 * n + row * 5 * n
            d.rectangle([x, y, x + 4 * n, y + 4 * n], fill=colours[row * 3 + col], outline=INK)


def selective(d, n):
    for k, colour in enumerate([(0, 170, 200, 255), (200, 40, 140, 255), (230, 200, 30, 255)]):
        cx, cy = [(6, 6), (10, 6), (8, 10)][k]
        d.ellipse([(cx - 4) * n, (cy - 4) * n, (cx + 4) * n, (cy + 4) * n], outline=colour, width=int(1.5 * n))
    d.ellipse([6.5 * n, 6.5 * n, 9.5 * n, 9.5 * n], fill=INK)


def sharpen(d, n):
    d.polygon([(8 * n, 1 * n), (15 * n, 15 * n), (1 * n, 15 * n)], fill=PAPER, outline=INK)
    d.polygon([(8 * n, 5 * n), (12 * n, 13 * n), (4 * n, 13 * n)], fill=BLUE)


def turn_arrow(d, n, back):
    arc = [2 * n, 3 * n, 14 * n, 15 * n]
    d.arc(arc, 180, 360, fill=BLUE, width=int(1.8 * n))
    if back:
        d.polygon([(0 * n, 8 * n), (5 * n, 8 * n), (2 * n, 12.5 * n)], fill=BLUE)
    else:
        d.polygon([(16 * n, 8 * n), (11 * n, 8 * n), (14 * n, 12.5 * n)], fill=BLUE)


def reset(d, n):
    d.arc([2 * n, 2 * n, 14 * n, 14 * n], 40, 340, fill=RED, width=int(1.8 * n))
    d.polygon([(13 * n, 1 * n), (15 * n, 6.5 * n), (9.5 * n, 5.5 * n)], fill=RED)


def snapshot(d, n):
    d.rectangle([1 * n, 4 * n, 15 * n, 14 * n], fill=FILM, outline=INK)
    d.rectangle([5 * n, 2 * n, 10 * n, 4 * n], fill=FILM, outline=INK)
    d.ellipse([5 * n, 6 * n, 11 * n, 12 * n], fill=PAPER, outline=INK)
    d.ellipse([7 * n, 8 * n, 9 * n, 10 * n], fill=BLUE)


def register_job(d, n):
    d.polygon([(2 * n, 1 * n), (10 * n, 1 * n), (13 * n, 4 * n), (13 * n, 15 * n), (2 * n, 15 * n)],
              fill=PAPER, outline=INK)
    for k, colour in enumerate([RED, GREEN, BLUE]):
        d.rectangle([4 * n, (5 + 3 * k) * n, 9 * n, (6.5 + 3 * k) * n], fill=colour)
    d.line([(12 * n, 9 * n), (12 * n, 15 * n)], fill=GOLD, width=int(1.8 * n))
    d.line([(9 * n, 12 * n), (15 * n, 12 * n)], fill=GOLD, width=int(1.8 * n))


def before_after(d, n):
    d.rectangle([1 * n, 3 * n, 7.5 * n, 13 * n], fill=(170, 160, 140, 255), outline=INK)
    d.rectangle([8.5 * n, 3 * n, 15 * n, 13 * n], fill=(90, 170, 230, 255), outline=INK)


def eyedropper(fill):
    size = 32
    img = Image.new("RGBA", (size * SS, size * SS), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    tip = (size / 2 * SS, size / 2 * SS)
    angle = math.radians(-45)
    ux, uy = math.cos(angle), math.sin(angle)   # along the pipette, up and right from the tip

    def at(t):
        return (tip[0] + ux * t * SS, tip[1] + uy * t * SS)

    d.line([at(0), at(11)], fill=LIGHT, width=6 * SS)
    d.line([at(0.5), at(11)], fill=DARK, width=4 * SS)
    d.line([at(2), at(10)], fill=fill, width=2 * SS)
    d.line([at(11), at(15)], fill=DARK, width=7 * SS)
    d.ellipse([at(16)[0] - 3 * SS, at(16)[1] - 3 * SS, at(16)[0] + 3 * SS, at(16)[1] + 3 * SS], fill=DARK)
    img = img.resize((size, size), Image.LANCZOS)
    path = os.path.join(HERE, "cursors", {(0, 0, 0, 255): "2014", (128, 128, 128, 255): "2131"}.get(fill, "2364") + ".png")
    img.save(path)


if __name__ == "__main__":
    save(icon(tone_curve), "4071.png")
    save(icon(balance), "4009.png")
    save(icon(hsl), "4024.png")
    save(icon(variations), "4076.png")
    save(icon(selective), "2077.png")
    save(icon(sharpen), "2079.png")
    save(icon(lambda d, n: turn_arrow(d, n, True)), "4073.png")
    save(icon(lambda d, n: turn_arrow(d, n, False)), "4044.png")
    save(icon(reset), "4047.png")
    save(icon(snapshot), "4067.png")
    save(icon(register_job), "4057.png")
    save(icon(before_after), "4065.png")
    for colour in [(0, 0, 0, 255), (128, 128, 128, 255), (255, 255, 255, 255)]:
        eyedropper(colour)
