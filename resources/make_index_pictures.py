#!/usr/bin/env python3
"""Draws the index page's toolbar icons into resources/icons/, 16 x 16 like the job buttons: 4051
turn left, 4052 turn right, 4031 mirror across, 4032 mirror down, 4064 show every frame, 4049
reverse the strip, 4054 save an index sheet, 4053 save an index file, 4026 load an index file,
4027 correction job. Run it again after changing a drawing; the files are what the build embeds.
Needs python3-pil.
"""
import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
SS = 4

INK = (40, 48, 60, 255)
BLUE = (46, 104, 176, 255)
GOLD = (214, 160, 40, 255)
GREEN = (52, 150, 70, 255)
PAPER = (250, 250, 250, 255)
FILM = (90, 96, 108, 255)


def icon(draw):
    img = Image.new("RGBA", (16 * SS, 16 * SS), (0, 0, 0, 0))
    draw(ImageDraw.Draw(img), SS)
    return img.resize((16, 16), Image.LANCZOS)


def save(img, name):
    path = os.path.join(HERE, "icons", name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img.save(path)


def frame(d, n, box):
    d.rectangle(box, fill=PAPER, outline=INK, width=n)


def turn(d, n, left):
    frame(d, n, [4 * n, 6 * n, 13 * n, 15 * n])
    arc = [2 * n, 1 * n, 14 * n, 11 * n]
    d.arc(arc, 200, 340, fill=BLUE, width=int(1.6 * n))
    if left:
        d.polygon([(1 * n, 3 * n), (5 * n, 3 * n), (2.5 * n, 7 * n)], fill=BLUE)
    else:
        d.polygon([(15 * n, 3 * n), (11 * n, 3 * n), (13.5 * n, 7 * n)], fill=BLUE)


def mirror(d, n, across):
    if across:
        d.polygon([(7 * n, 3 * n), (7 * n, 13 * n), (1 * n, 13 * n)], fill=BLUE, outline=INK)
        d.polygon([(9 * n, 3 * n), (9 * n, 13 * n), (15 * n, 13 * n)], fill=PAPER, outline=INK)
        d.line([(8 * n, 1 * n), (8 * n, 15 * n)], fill=GOLD, width=n)
    else:
        d.polygon([(3 * n, 7 * n), (13 * n, 7 * n), (3 * n, 1 * n)], fill=BLUE, outline=INK)
        d.polygon([(3 * n, 9 * n), (13 * n, 9 * n), (3 * n, 15 * n)], fill=PAPER, outline=INK)
        d.line([(1 * n, 8 * n), (15 * n, 8 * n)], fill=GOLD, width=n)


def show_all(d, n):
    for row in range(3):
        for col in range(3):
            x, y = 1 * n + col * 5 * n, 1 * n + row * 5 * n
            d.rectangle([x, y, x + 4 * n, y + 4 * n], fill=BLUE if (row + col) % 2 == 0 else PAPER, outline=INK)


def reverse(d, n):
    d.rectangle([1 * n, 5 * n, 15 * n, 11 * n], fill=FILM)
    for k in range(3):
        d.rectangle([(2 + 4.5 * k) * n, 6.5 * n, (5.5 + 4.5 * k) * n, 9.5 * n], fill=PAPER)
    d.line([(3 * n, 2.5 * n), (13 * n, 2.5 * n)], fill=BLUE, width=n)
    d.polygon([(1 * n, 2.5 * n), (4 * n, 0.5 * n), (4 * n, 4.5 * n)], fill=BLUE)
    d.line([(3 * n, 13.5 * n), (13 * n, 13.5 * n)], fill=BLUE, width=n)
    d.polygon([(15 * n, 13.5 * n), (12 * n, 11.5 * n), (12 * n, 15.5 * n)], fill=BLUE)


def disk(d, n, colour):
    d.rectangle([1 * n, 1 * n, 15 * n, 15 * n], fill=colour, outline=INK, width=n)
    d.rectangle([4 * n, 1 * n, 12 * n, 6 * n], fill=PAPER, outline=INK, width=n // 2)
    d.rectangle([4 * n, 9 * n, 12 * n, 15 * n], fill=PAPER)


def save_sheet(d, n):
    disk(d, n, GREEN)
    for k in range(3):
        d.rectangle([(4.5 + 2.6 * k) * n, 10 * n, (6.5 + 2.6 * k) * n, 12 * n], fill=BLUE)


def save_index(d, n):
    disk(d, n, BLUE)
    d.rectangle([5 * n, 10 * n, 11 * n, 14 * n], fill=FILM)


def load_index(d, n):
    d.polygon([(1 * n, 4 * n), (6 * n, 4 * n), (7 * n, 6 * n), (15 * n, 6 * n), (15 * n, 14 * n), (1 * n, 14 * n)],
              fill=GOLD, outline=INK)
    d.rectangle([5 * n, 8 * n, 11 * n, 12 * n], fill=FILM)


def correction_job(d, n):
    d.polygon([(2 * n, 1 * n), (10 * n, 1 * n), (13 * n, 4 * n), (13 * n, 15 * n), (2 * n, 15 * n)],
              fill=PAPER, outline=INK)
    for k, colour in enumerate([(200, 60, 50, 255), GREEN, BLUE]):
        d.rectangle([4 * n, (5 + 3 * k) * n, 11 * n, (7 + 3 * k) * n], fill=colour)


if __name__ == "__main__":
    save(icon(lambda d, n: turn(d, n, True)), "4051.png")
    save(icon(lambda d, n: turn(d, n, False)), "4052.png")
    save(icon(lambda d, n: mirror(d, n, True)), "4031.png")
    save(icon(lambda d, n: mirror(d, n, False)), "4032.png")
    save(icon(show_all), "4064.png")
    save(icon(reverse), "4049.png")
    save(icon(save_sheet), "4054.png")
    save(icon(save_index), "4053.png")
    save(icon(load_index), "4026.png")
    save(icon(correction_job), "4027.png")
