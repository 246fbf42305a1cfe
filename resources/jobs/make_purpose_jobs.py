#!/usr/bin/env python3
"""Writes the easy program's nine purpose scan jobs for both film formats (Velto/<name>.135 and
Velto/<name>.APS) in the text job form. Each job fixes the output: a pixel size for the screen
purposes (the output pixel counts locked, so the crop follows the picture's proportions), a paper
size at a print resolution for the print purposes, and the scanner's whole frame at its highest
resolution for "MaxSize". The long side of the output runs along the film."""
import pathlib

MAX_RES = 2820
# The native preview of each format: pixels across the film, along it, and its resolution.
FORMATS = {"135": (336, 504, 352, 2688, 4032), "APS": (240, 416, 352, 1920, 3328)}
MM_PER_INCH = 25.4

# name: (unit, short side, long side, output resolution); pixel sizes or millimetres.
JOBS = {
    "640x480": ("pixel", 480, 640, 72),
    "1024x768": ("pixel", 768, 1024, 72),
    "600x404": ("pixel", 404, 600, 72),
    "A4Full": ("mm", 210, 297, 300),
    "LetterFull": ("mm", 215.9, 279.4, 300),
    "hagaki": ("mm", 100, 148, 300),
    "Photo4x6": ("mm", 101.6, 152.4, 300),
    "A4Quarter": ("mm", 105, 148, 200),
    "A4Eighth": ("mm", 74, 105, 150),
}


def decimal(value):
    return f"{value:.2f}"


def job(name, fmt):
    across, along, gui_res, max_across, max_along = FORMATS[fmt]
    input_w_in, input_h_in = across / gui_res, along / gui_res
    if name == "MaxSize":
        unit, locks = "pixel", ("OFF", "OFF")
        x_len, y_len, in_res, out_res, times = max_across, max_along, MAX_RES, MAX_RES, 100
        out_w, out_h = x_len, y_len
        in_w, in_h = x_len, y_len
    else:
        unit, short, long, out_res = JOBS[name]
        locks = ("OFF", "ON")
        if unit == "pixel":
            x_len, y_len = short, long
            out_w, out_h = short, long
        else:
            x_len = int(short / MM_PER_INCH * out_res)
            y_len = int(long / MM_PER_INCH * out_res)
            out_w, out_h = short, long
        # Rounded up, so that the long side fills the frame; at most what the scanner can.
        in_res = min(-(-y_len * gui_res // along), MAX_RES)
        if unit == "pixel":
            times, out_res = 100, in_res
        else:
            times = int(round(out_h / (input_h_in * MM_PER_INCH) * 100))
        in_w = x_len if unit == "pixel" else input_w_in * MM_PER_INCH
        in_h = y_len if unit == "pixel" else input_h_in * MM_PER_INCH
    lines = [
        "<!-- QFSJOB Win Version 1.0 -->",
        "<JobName>",
        f"<Japanese>{name}</Japanese>",
        f"<English>{name}</English>",
        "</JobName>",
        "<ScanSetting>",
        f"<inputLock>{locks[0]}</inputLock>",
        f"<outputLock>{locks[1]}</outputLock>",
        f"<inputRes>{in_res}</inputRes>",
        f"<outputRes>{out_res}</outputRes>",
        f"<times>{times}</times>",
        f"<unit>{unit}</unit>",
        f"<inputSizeW>{decimal(in_w)}</inputSizeW>",
        f"<inputSizeH>{decimal(in_h)}</inputSizeH>",
        f"<outputSizeW>{decimal(out_w)}</outputSizeW>",
        f"<outputSizeH>{decimal(out_h)}</outputSizeH>",
        f"<trimmingSizeW>{across}</trimmingSizeW>",
        f"<trimmingSizeH>{along}</trimmingSizeH>",
        "<GUIxOffset>0</GUIxOffset>",
        "<GUIyOffset>0</GUIyOffset>",
        f"<xLength>{x_len}</xLength>",
        f"<yLength>{y_len}</yLength>",
        "</ScanSetting>",
    ]
    return "\n".join(lines) + "\n"


def main():
    folder = pathlib.Path(__file__).resolve().parent / "Velto"
    folder.mkdir(exist_ok=True)
    for name in list(JOBS) + ["MaxSize"]:
        for fmt in FORMATS:
            (folder / f"{name}.{fmt}").write_text(job(name, fmt), encoding="utf-8")


if __name__ == "__main__":
    main()
