#!/usr/bin/env python3
"""Draws the pictures of the size and resolution panel and the correction-job selection into
resources/: the two lock icons (4028 locked, 4074 unlocked), the job buttons' icons (4062 choose a
job, 4055 register the settings as a job, 4048 back to the frame's job), all 16 x 16, the size a
button shows, and bitmap 1010, the picture the correction-job selection shows the jobs on when the
caller has no image of its own: a 240 x 180 landscape with strong colours, skin-like tones and a
grey step wedge, so that every part of a correction shows. Run it again after changing a drawing;
the files are what the build embeds. Needs python3-pil.
"""
import math
import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
SS = 4  # supersampling of the icons

INK = (40, 48, 60, 255)
GOLD = (214, 160, 40, 255)
BLUE = (46, 104, 176, 255)
GREEN = (52, 150, 70, 255)


def save(img, *parts):
    path = os.path.join(HERE, *parts)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img.save(path)


def icon(draw):
    img = Image.new("RGBA", (16 * SS, 16 * SS), (0, 0, 0, 0))
    draw(ImageDraw.Draw(img), SS)
    return img.resize((16, 16), Image.LANCZOS)


def padlock(d, n, opened):
    # The shackle: a thick arch, lifted and swung open to the left when unlocked.
    lift = 2.5 * n if opened else 0
    left = 1.5 * n if opened else 4.5 * n
    d.arc([left, 1 * n - lift, left + 7 * n, 9 * n - lift], 180, 360, fill=INK, width=int(1.6 * n))
    d.line([(left + 7 * n - 0.8 * n, 5 * n - lift), (left + 7 * n - 0.8 * n, 8 * n)], fill=INK, width=int(1.6 * n))
    if not opened:
        d.line([(left + 0.8 * n, 5 * n), (left + 0.8 * n, 8 * n)], fill=INK, width=int(1.6 * n))
    d.rounded_rectangle([3 * n, 7 * n, 13 * n, 15 * n], radius=1.5 * n, fill=GOLD, outline=INK, width=n)
    d.ellipse([7 * n, 9.5 * n, 9 * n, 11.5 * n], fill=INK)
    d.rectangle([7.6 * n, 11 * n, 8.4 * n, 13 * n], fill=INK)


def job_sheet(d, n):
    # A page of settings: a few lines on a sheet with a folded corner.
    d.polygon([(2 * n, 1 * n), (10 * n, 1 * n), (13 * n, 4 * n), (13 * n, 15 * n), (2 * n, 15 * n)],
              fill=(250, 250, 250, 255), outline=INK)
    d.line([(10 * n, 1 * n), (10 * n, 4 * n), (13 * n, 4 * n)], fill=INK, width=n // 2)
    for k in range(4):
        d.line([(4 * n, (6 + 2.2 * k) * n), (11 * n, (6 + 2.2 * k) * n)], fill=(120, 130, 145, 255), width=n)


def icon_choose(d, n):  # a sheet and a pointing arrow: take a job
    job_sheet(d, n)
    d.polygon([(8 * n, 8 * n), (15.5 * n, 11.5 * n), (12 * n, 12.3 * n), (10.5 * n, 15.5 * n)], fill=BLUE,
              outline=INK)


def icon_register(d, n):  # a sheet with a plus: store the settings
    job_sheet(d, n)
    d.ellipse([8.5 * n, 8.5 * n, 15.5 * n, 15.5 * n], fill=GREEN, outline=INK)
    d.line([(12 * n, 10 * n), (12 * n, 14 * n)], fill=(255, 255, 255, 255), width=int(1.4 * n))
    d.line([(10 * n, 12 * n), (14 * n, 12 * n)], fill=(255, 255, 255, 255), width=int(1.4 * n))


def icon_reset(d, n):  # a turning arrow: back to the frame's job
    d.arc([2 * n, 2 * n, 14 * n, 14 * n], 40, 330, fill=BLUE, width=int(2 * n))
    tip = (8 + 6 * math.cos(math.radians(330))) * n, (8 + 6 * math.sin(math.radians(330))) * n
    d.polygon([(tip[0] - 3.2 * n, tip[1] - 2.4 * n), (tip[0] + 2.8 * n, tip[1] - 3.4 * n), (tip[0] + 0.6 * n, tip[1] + 2.6 * n)],
              fill=BLUE)


def sample_picture():
    w, h = 240, 180
    img = Image.new("RGB", (w, h))
    d = ImageDraw.Draw(img)
    for y in range(110):  # sky, deep blue to pale
        t = y / 110
        d.line([(0, y), (w, y)], fill=(int(60 + 140 * t), int(110 + 110 * t), int(200 + 45 * t)))
    d.ellipse([170, 18, 200, 48], fill=(255, 236, 150))
    d.polygon([(0, 110), (45, 52), (80, 88), (120, 40), (170, 96), (205, 70), (240, 100), (240, 120), (0, 120)],
              fill=(92, 104, 140))
    d.polygon([(108, 52), (120, 40), (133, 55), (126, 52), (119, 58)], fill=(245, 245, 250))
    for y in range(110, 150):  # a field, yellow-green to deep green
        t = (y - 110) / 40
        d.line([(0, y), (w, y)], fill=(int(150 - 90 * t), int(190 - 60 * t), int(60 - 20 * t)))
    d.rectangle([22, 92, 62, 124], fill=(200, 40, 36))  # a red house with a dark roof
    d.polygon([(16, 94), (42, 74), (68, 94)], fill=(60, 40, 36))
    d.rectangle([36, 108, 46, 124], fill=(250, 220, 120))
    d.ellipse([150, 100, 176, 126], fill=(226, 172, 140))  # a face-like disc with a shadow side
    d.chord([150, 100, 176, 126], 300, 120, fill=(196, 138, 108))
    for x, c in ((96, (230, 200, 40)), (110, (160, 60, 170)), (124, (30, 170, 190))):  # flowers
        d.ellipse([x, 128, x + 9, 137], fill=c)
    steps = 12  # a grey wedge from black to white along the bottom
    for k in range(steps):
        v = round(255 * k / (steps - 1))
        d.rectangle([k * w // steps, 150, (k + 1) * w // steps, h], fill=(v, v, v))
    save(img, "bitmaps", "1010.bmp")


if __name__ == "__main__":
    save(icon(lambda d, n: padlock(d, n, False)), "icons", "4028.png")
    save(icon(lambda d, n: padlock(d, n, True)), "icons", "4074.png")
    save(icon(icon_choose), "icons", "4062.png")
    save(icon(icon_register), "icons", "4055.png")
    save(icon(icon_reset), "icons", "4048.png")
    sample_picture()
