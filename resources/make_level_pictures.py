#!/usr/bin/env python3
"""Draws the pictures of the tone controls into resources/: the level sliders' handles (icons 4006
black, 4020 grey, 4077 white; 13 x 7, the size of a handle), the gradient bars of the levels
panels (bitmaps 1024 red, 1011 green, 1001 blue, 1009 master: 256 x 8 ramps from black, drawn
stretched into the bar) and the freehand cursor of the tone curve (cursor 2231, 32 x 32, a pencil
whose tip is the middle of the picture, where the cursor's hot spot is). Run it again after
changing a drawing; the PNG files are what the build embeds. Needs python3-pil.
"""
import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))


def save(img, *parts):
    path = os.path.join(HERE, *parts)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img.save(path, optimize=True)


def handles():
    # A triangle pointing up at the handle's value (x 6), outlined in black so the white one shows
    # on the button face.
    for ident, fill in ((4006, (0, 0, 0, 255)), (4020, (128, 128, 128, 255)), (4077, (255, 255, 255, 255))):
        img = Image.new("RGBA", (13, 7), (0, 0, 0, 0))
        ImageDraw.Draw(img).polygon([(6, 0), (12, 6), (0, 6)], fill=fill, outline=(0, 0, 0, 255))
        save(img, "icons", f"{ident}.png")


def gradients():
    for ident, channel in ((1024, (1, 0, 0)), (1011, (0, 1, 0)), (1001, (0, 0, 1)), (1009, (1, 1, 1))):
        img = Image.new("RGB", (256, 8))
        for x in range(256):
            colour = tuple(x * c for c in channel)
            for y in range(8):
                img.putpixel((x, y), colour)
        save(img, "bitmaps", f"{ident}.png")


def freehand_cursor():
    # A pencil drawn from its tip at (16, 16) up to the right, outlined so it shows on any curve.
    img = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    ink, wood, body, rubber = (0, 0, 0, 255), (236, 200, 150, 255), (250, 210, 60, 255), (230, 120, 140, 255)
    d.polygon([(16, 16), (17, 11), (21, 15)], fill=wood, outline=ink)      # sharpened wood
    d.polygon([(16, 16), (16, 14), (18, 16)], fill=ink)                     # lead
    d.point((16, 16), fill=ink)                                             # the tip, the hot spot
    d.polygon([(17, 11), (26, 2), (30, 6), (21, 15)], fill=body, outline=ink)
    d.polygon([(26, 2), (28, 0), (32, 4), (30, 6)], fill=rubber, outline=ink)
    save(img, "cursors", "2231.png")


if __name__ == "__main__":
    handles()
    gradients()
    freehand_cursor()
