#!/usr/bin/env python3
"""Draws the programs' own pictures into resources/: the splash picture (bitmap 1000), the size
grip (bitmap 1012) and the main window's icons (icons/<id>.png). Run it again after changing a
drawing; the PNG files are what the build embeds. Needs python3-pil and fonts-noto-cjk.

Sizes follow the templates at the builder's scale (1.5 x 1.75 pixels per dialog unit): the splash
picture fills its 295 x 151 control (443 x 264), the grip its 6 x 7 control (9 x 12). Button icons
are 20 x 20, the window icon 32 x 32. Everything is drawn four times larger and scaled down.
"""
import math
import os

from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONT_BOLD = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"
FONT_REGULAR = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
SS = 4  # supersampling

INK = (40, 48, 60, 255)
ACCENT = (214, 92, 36, 255)
BLUE = (46, 104, 176, 255)


def font(path, size):
    return ImageFont.truetype(path, size, index=0)  # index 0: the Japanese face


def canvas(w, h):
    return Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))


def save(img, w, h, *parts):
    path = os.path.join(HERE, *parts)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img.resize((w, h), Image.LANCZOS).save(path, optimize=True)


# ---- splash picture -------------------------------------------------------------------------

def splash():
    w, h = 443, 264
    img = Image.new("RGB", (w * SS, h * SS))
    d = ImageDraw.Draw(img)
    # Night-blue to black, top to bottom.
    for y in range(h * SS):
        t = y / (h * SS)
        d.line([(0, y), (w * SS, y)], fill=(int(18 + 10 * (1 - t)), int(30 + 24 * (1 - t)), int(58 + 40 * (1 - t))))
    # A strip of colour film across the picture, slightly turned.
    strip = Image.new("RGBA", (560 * SS, 92 * SS), (0, 0, 0, 0))
    s = ImageDraw.Draw(strip)
    s.rectangle([0, 0, 560 * SS, 92 * SS], fill=(58, 34, 20, 255))
    for x in range(4 * SS, 560 * SS, 14 * SS):  # sprocket holes
        for y0 in (5 * SS, 79 * SS):
            s.rounded_rectangle([x, y0, x + 7 * SS, y0 + 8 * SS], radius=2 * SS, fill=(16, 10, 8, 255))
    scenes = [((240, 140, 60), (250, 210, 120)), ((60, 120, 190), (170, 210, 240)),
              ((70, 140, 80), (200, 220, 120)), ((180, 70, 90), (250, 170, 120)),
              ((90, 80, 160), (230, 160, 200))]
    for i, (c0, c1) in enumerate(scenes):
        x0, y0, fw, fh = (8 + i * 110) * SS, 18 * SS, 100 * SS, 56 * SS
        frame = Image.new("RGBA", (fw, fh))
        f = ImageDraw.Draw(frame)
        for y in range(fh):
            t = y / fh
            f.line([(0, y), (fw, y)], fill=tuple(int(c1[k] * (1 - t) + c0[k] * t) for k in range(3)) + (255,))
        sun = (fw * 0.66, fh * 0.42, 9 * SS)
        f.ellipse([sun[0] - sun[2], sun[1] - sun[2], sun[0] + sun[2], sun[1] + sun[2]], fill=(255, 244, 210, 255))
        f.polygon([(0, fh), (fw * 0.3, fh * 0.55), (fw * 0.55, fh * 0.8), (fw * 0.8, fh * 0.5), (fw, fh * 0.75),
                   (fw, fh)], fill=tuple(int(v * 0.45) for v in c0) + (255,))
        strip.paste(frame, (x0, y0))
    strip = strip.rotate(-7, resample=Image.BICUBIC, expand=True)
    shadow = Image.new("RGBA", strip.size, (0, 0, 0, 0))
    shadow.paste((0, 0, 0, 140), mask=strip.split()[3])
    shadow = shadow.filter(ImageFilter.GaussianBlur(6 * SS))
    img.paste(shadow, (-40 * SS, 22 * SS), shadow)
    img.paste(strip, (-50 * SS, 10 * SS), strip)
    # A light line across, the scanner's lamp.
    glow = Image.new("RGBA", img.size, (0, 0, 0, 0))
    g = ImageDraw.Draw(glow)
    g.rectangle([262 * SS, 0, 266 * SS, 150 * SS], fill=(255, 255, 255, 90))
    glow = glow.filter(ImageFilter.GaussianBlur(5 * SS))
    img.paste(glow, (0, 0), glow)
    d = ImageDraw.Draw(img)
    # The product's name and version.
    d.text((22 * SS, 160 * SS), "Pexora Scan", font=font(FONT_BOLD, 40 * SS), fill=(255, 255, 255))
    d.text((24 * SS, 212 * SS), "フィルムスキャナ ソフトウェア", font=font(FONT_REGULAR, 13 * SS), fill=(200, 214, 232))
    d.text((24 * SS, 232 * SS), "Version 1.0", font=font(FONT_REGULAR, 11 * SS), fill=(160, 176, 200))
    d.line([(24 * SS, 208 * SS), (240 * SS, 208 * SS)], fill=ACCENT[:3], width=2 * SS)
    save(img, w, h, "bitmaps", "1000.png")


# ---- size grip --------------------------------------------------------------------------------

def grip():
    w, h = 9, 12
    img = canvas(w, h)
    d = ImageDraw.Draw(img)
    for k in range(3):  # three diagonal ridges toward the corner
        off = (2 + k * 3) * SS
        d.line([(w * SS - off, h * SS), (w * SS, h * SS - off)], fill=(255, 255, 255, 255), width=SS)
        d.line([(w * SS - off + SS, h * SS), (w * SS, h * SS - off + SS)], fill=(128, 128, 128, 255), width=SS)
    save(img, w, h, "bitmaps", "1012.png")


# ---- icons ------------------------------------------------------------------------------------

def frame_shape(d, box, fill, outline=INK, width=2):
    d.rectangle(box, fill=fill, outline=outline, width=width * SS)


def icon_index(d, n):  # several thumbnails
    for r in range(2):
        for c in range(3):
            x, y = (1 + c * 6.5) * n, (4 + r * 7) * n
            frame_shape(d, [x, y, x + 5.5 * n, y + 5.5 * n], (120, 170, 220, 255), width=1)


def icon_preview(d, n):  # one picture with a mountain and a sun
    frame_shape(d, [1.5 * n, 3 * n, 18.5 * n, 17 * n], (150, 200, 240, 255))
    d.polygon([(2.5 * n, 16 * n), (8 * n, 9 * n), (11 * n, 12.5 * n), (14 * n, 10 * n), (17.5 * n, 16 * n)],
              fill=(60, 130, 70, 255))
    d.ellipse([12.5 * n, 4.5 * n, 15.5 * n, 7.5 * n], fill=(250, 200, 60, 255))


def icon_scan(d, n):  # a frame crossed by the lamp's line
    frame_shape(d, [2 * n, 3 * n, 18 * n, 17 * n], (230, 230, 230, 255))
    d.rectangle([2 * n, 9 * n, 18 * n, 11 * n], fill=ACCENT)
    d.polygon([(14 * n, 6 * n), (18.5 * n, 10 * n), (14 * n, 14 * n)], fill=ACCENT)


def icon_eject(d, n):
    d.polygon([(10 * n, 3 * n), (17 * n, 11 * n), (3 * n, 11 * n)], fill=INK)
    d.rectangle([3 * n, 13.5 * n, 17 * n, 16.5 * n], fill=INK)


def icon_ice(d, n):  # a dust speck struck out
    d.ellipse([3 * n, 3 * n, 17 * n, 17 * n], fill=(220, 236, 250, 255), outline=BLUE, width=2 * SS)
    d.ellipse([7 * n, 7 * n, 13 * n, 13 * n], fill=INK)
    d.line([(5 * n, 15 * n), (15 * n, 5 * n)], fill=(200, 40, 40, 255), width=2 * SS)


def icon_roc(d, n):  # three colour discs: colour restored
    for (cx, cy), col in zip([(7.5, 8), (12.5, 8), (10, 12.5)], [(220, 60, 60, 200), (60, 180, 80, 200), (60, 100, 220, 200)]):
        d.ellipse([(cx - 4.5) * n, (cy - 4.5) * n, (cx + 4.5) * n, (cy + 4.5) * n], fill=col)


def icon_gem(d, n):  # grain smoothed: dots fading into an even tone
    d.rounded_rectangle([2 * n, 3 * n, 18 * n, 17 * n], radius=2 * n, fill=(235, 235, 235, 255), outline=INK,
                        width=SS)
    for k, (x, y) in enumerate([(4, 5), (7, 7), (5, 10), (8, 12), (4, 14), (9, 4)]):
        d.ellipse([x * n, y * n, (x + 1.6) * n, (y + 1.6) * n], fill=INK)
    d.rectangle([11 * n, 4 * n, 17 * n, 16 * n], fill=(150, 160, 175, 255))


def icon_preferences(d, n):  # a gear
    cx, cy = 10 * n, 10 * n
    for k in range(8):
        a = k * math.pi / 4
        d.line([(cx + math.cos(a) * 4 * n, cy + math.sin(a) * 4 * n),
                (cx + math.cos(a) * 8 * n, cy + math.sin(a) * 8 * n)], fill=INK, width=3 * SS)
    d.ellipse([cx - 6 * n, cy - 6 * n, cx + 6 * n, cy + 6 * n], fill=INK)
    d.ellipse([cx - 2.5 * n, cy - 2.5 * n, cx + 2.5 * n, cy + 2.5 * n], fill=(230, 230, 230, 255))


def icon_wizard(d, n):  # a wand with a star
    d.line([(3 * n, 17 * n), (12 * n, 8 * n)], fill=INK, width=2 * SS)
    pts = []
    for k in range(10):
        r = (4.5 if k % 2 == 0 else 2) * n
        a = -math.pi / 2 + k * math.pi / 5
        pts.append((14 * n + math.cos(a) * r, 6 * n + math.sin(a) * r))
    d.polygon(pts, fill=(250, 190, 40, 255), outline=INK)


def icon_help(d, n):
    d.ellipse([2 * n, 2 * n, 18 * n, 18 * n], fill=BLUE)
    d.text((10 * n, 10.5 * n), "?", font=font(FONT_BOLD, 13 * n), fill=(255, 255, 255, 255), anchor="mm")


def icon_service(d, n):  # a wrench
    d.line([(4 * n, 16 * n), (12 * n, 8 * n)], fill=INK, width=3 * SS)
    d.ellipse([10 * n, 2.5 * n, 17.5 * n, 10 * n], fill=INK)
    d.ellipse([13 * n, 3.5 * n, 16.5 * n, 7 * n], fill=(0, 0, 0, 0))


def icon_window(d, n):  # the program: a film frame behind a lens
    d.rounded_rectangle([1 * n, 5 * n, 31 * n, 27 * n], radius=3 * n, fill=(58, 34, 20, 255))
    for x in range(3, 30, 5):
        d.rectangle([x * n, 6.5 * n, (x + 2.5) * n, 8.5 * n], fill=(230, 220, 200, 255))
        d.rectangle([x * n, 23.5 * n, (x + 2.5) * n, 25.5 * n], fill=(230, 220, 200, 255))
    d.rectangle([4 * n, 10 * n, 28 * n, 22 * n], fill=(240, 150, 60, 255))
    d.ellipse([11 * n, 9 * n, 25 * n, 23 * n], fill=(40, 60, 100, 255), outline=(255, 255, 255, 255), width=2 * SS)
    d.ellipse([15 * n, 12 * n, 19 * n, 16 * n], fill=(200, 220, 255, 255))


ICONS = {4025: icon_index, 4042: icon_preview, 4058: icon_scan, 4015: icon_eject, 4012: icon_ice,
         4050: icon_roc, 4017: icon_gem, 4041: icon_preferences, 4034: icon_wizard, 4022: icon_help,
         4061: icon_service}


def icons():
    for ident, draw in ICONS.items():
        img = canvas(20, 20)
        draw(ImageDraw.Draw(img), SS)
        save(img, 20, 20, "icons", f"{ident}.png")
    img = canvas(32, 32)
    icon_window(ImageDraw.Draw(img), SS)
    save(img, 32, 32, "icons", "4014.png")


if __name__ == "__main__":
    splash()
    grip()
    icons()
